/*
 * Draws rectangles and text for the UI. Gpu loads two shaders, one shared unit quad and the
 * pipeline states when the renderer is made; beginFrame then stores the projection, so it has to
 * come before the quads that use it. Each quad call sets its own shader values and goes through
 * Gpu::draw, which sets the common ones, draws and resets the states. Textures come from the
 * content manager, and text goes to the engine's Text object.
 */
#include "ui/UIGpuRenderer.h"
#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "render/D3DGlobals.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/ShaderVariable.h"
#include "render/VertexBuffer.h"
#include "render/Text.h"
#include "render/Texture.h"
#include <cstring>

namespace {
struct QuadVertex {
    float x, y, u, v;
};
// Two triangles over the unit square; y up, the picture's top row at y = 1.
const QuadVertex kQuad[6] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}, {1, 0, 1, 1}};
}  // namespace

// One quad shader as the content system holds it, with the handles of the
// members every quad sets.
struct QuadShader {
    Shader* shader = nullptr;
    ShaderVariable *projection = nullptr, *screenPosition = nullptr, *size = nullptr;

    // Leaves the handles null when the shader fails to load. variable() then returns null too, so
    // create can ask for further members without a test.
    void load(ContentManager& content, const char* path) {
        shader = content.load<Shader>(path, true);
        if (!shader)
            return;
        projection = shader->getConstantBufferVariable("projection");
        screenPosition = shader->getConstantBufferVariable("screenPosition");
        size = shader->getConstantBufferVariable("size");
    }
    ShaderVariable* variable(const char* name) { return shader ? shader->getConstantBufferVariable(name) : nullptr; }
};

struct UIGpuRenderer::Gpu {
    ContentManager* content = nullptr;
    QuadShader textured, flat;
    ShaderVariable *topLeftUV = nullptr, *uvOffset = nullptr, *alpha = nullptr, *color = nullptr;
    SRVCell* picture = nullptr;
    VertexBuffer<QuadVertex> quad;
    std::shared_ptr<gpu::RasterizerState> raster;
    std::shared_ptr<gpu::DepthStencilState> depth;

    // Without a device or a content manager the shader handles stay null, and the null picture and
    // color make the quad calls return without drawing.
    void create(D3DGlobals* g) {
        content = EngineGlobals::getInstance()->contentManager;
        if (!g || !g->device || !content)
            return;
        textured.load(*content, "Shaders/quadTexture.hlsl");
        flat.load(*content, "Shaders/quadColor.hlsl");
        topLeftUV = textured.variable("topLeftUV");
        uvOffset = textured.variable("uvOffset");
        alpha = textured.variable("alpha");
        picture = textured.shader ? textured.shader->getSRVVariable("quadPicture") : nullptr;
        color = flat.variable("color");
        quad.create(kQuad, 6, false);
        gpu::RasterizerDesc rd;
        // A projection that flips y also flips the triangles' winding, so culling is off and the
        // quad shows either way.
        rd.cullMode = gpu::CullMode::None;
        raster = g->device->createRasterizerState(rd);
        gpu::DepthStencilDesc dd;
        dd.depthEnable = false;
        dd.depthWrite = false;
        depth = g->device->createDepthStencilState(dd);
    }

    // The shaders came from content->load, so they go back to the same manager, which therefore
    // has to outlive this object.
    ~Gpu() {
        for (QuadShader* q : {&textured, &flat})
            if (q->shader && content)
                content->release(q->shader);
    }

    // Places the quad and draws it with the shader's first pass, blended over
    // what is there, with no depth test.
    void draw(D3DGlobals* g, QuadShader& q, const float projection[16], const UIRenderer::Rect& rect) {
        gpu::Context* ctx = g->context;
        ShaderPass* pass = q.shader ? q.shader->getPass(0) : nullptr;
        if (!ctx || !pass || !quad.getBuffer())
            return;
        q.projection->set(projection, 16 * sizeof(float));
        const float position[2] = {rect.x, rect.y}, size[2] = {rect.width, rect.height};
        q.screenPosition->set(position, sizeof(position));
        q.size->set(size, sizeof(size));
        const float factor[4] = {0, 0, 0, 0};
        ctx->setBlendState(g->transparencyBlendState.get(), factor, 0xFFFFFFFFu);
        ctx->setRasterizerState(raster.get());
        ctx->setDepthStencilState(depth.get(), 0);
        ctx->setPrimitiveTopology(gpu::Topology::TriangleList);
        quad.bind();
        pass->apply();
        // The values set above have to be committed before the draw, or the quad would not use
        // them.
        q.shader->commitConstantBuffers();
        ctx->draw(6, 0);
        pass->end();
        // The states are dropped again, so that what is drawn next does not inherit the UI's
        // blending and switched-off depth test.
        ctx->setBlendState(nullptr, factor, 0xFFFFFFFFu);
        ctx->setRasterizerState(nullptr);
        ctx->setDepthStencilState(nullptr, 0);
    }
};

UIGpuRenderer::UIGpuRenderer() : gpu(std::make_unique<Gpu>()) {
    gpu->create(d3dGlobals);
}

// Defined here because unique_ptr needs the complete Gpu to delete it, and the header only
// declares that type.
UIGpuRenderer::~UIGpuRenderer() = default;

void UIGpuRenderer::beginFrame(const float p[16], float, float) {
    std::memcpy(projection, p, sizeof(projection));
    // Text and other overlays bind their own samplers; the quads read the
    // engine's set.
    if (ShaderManager* manager = EngineGlobals::getInstance()->shaderManager)
        manager->bindSamplers();
}

// The handles are Texture pointers, which is what the casts in releaseTexture and drawTexturedQuad
// rely on. An empty path gives null, which both of them accept.
UIRenderer::TextureHandle UIGpuRenderer::acquireTexture(const std::string& path) {
    ContentManager* content = EngineGlobals::getInstance()->contentManager;
    if (!content || path.empty())
        return nullptr;
    return content->load<Texture>(path);
}

void UIGpuRenderer::releaseTexture(TextureHandle texture) {
    ContentManager* content = EngineGlobals::getInstance()->contentManager;
    if (content && texture)
        content->release(static_cast<Texture*>(texture));
}

void UIGpuRenderer::drawTexturedQuad(TextureHandle texture, const Rect& rect, const float topLeftUV[2],
                                     const float uvOffset[2], const float* alpha) {
    // A null alpha means the value of the last call that gave one, starting at 1: after a call
    // with 0.5, a call with null draws at 0.5 too. The value is stored even when nothing gets
    // drawn.
    if (alpha)
        lastAlpha = *alpha;
    // The blend takes the source's alpha as the target's: an invisible quad
    // would only wipe the coverage of what lies under it.
    if (!texture || !gpu->picture || lastAlpha <= 0.0f)
        return;
    gpu::ShaderResourceView* view = static_cast<Texture*>(texture)->getSRV();
    if (!view)
        return;
    gpu->topLeftUV->set(topLeftUV, 2 * sizeof(float));
    gpu->uvOffset->set(uvOffset, 2 * sizeof(float));
    gpu->alpha->set(lastAlpha);
    // The view has to be in place before the draw and is cleared after it, so the shader keeps no
    // pointer to a texture that may be released later.
    gpu->picture->view = view;
    gpu->draw(d3dGlobals, gpu->textured, projection, rect);
    gpu->picture->view = nullptr;
}

void UIGpuRenderer::drawColorQuad(const Rect& rect, const float color[4]) {
    if (!gpu->color || color[3] <= 0.0f)
        return;
    gpu->color->set(color, 4 * sizeof(float));
    gpu->draw(d3dGlobals, gpu->flat, projection, rect);
}

void UIGpuRenderer::selectFont(const std::wstring& family, int pointSize) {
    if (Text* text = EngineGlobals::getInstance()->text)
        text->selectFont(family, pointSize);
}

void UIGpuRenderer::measureText(const std::wstring& s, float& width, float& height) {
    // Zeroed first, so the caller gets a size of 0 when there is no Text.
    width = height = 0.0f;
    if (Text* text = EngineGlobals::getInstance()->text)
        text->measureString(s, width, height);
}

void UIGpuRenderer::drawText(float x, float y, const std::wstring& s, const float color[4], float opacity,
                             bool centered) {
    Text* text = EngineGlobals::getInstance()->text;
    if (!text)
        return;
    std::memcpy(text->color, color, sizeof(text->color));
    text->opacity = opacity;
    // In both branches the string is an argument of "%s", so a percent sign in it is printed and
    // not read as a format.
    if (centered) {
        float p[2] = {x, y};
        text->printCentered(p, L"%s", s.c_str());
    } else {
        text->print(x, y, L"%s", s.c_str());
    }
}

bool UIGpuRenderer::hasGlyph(wchar_t c) {
    Text* text = EngineGlobals::getInstance()->text;
    return text && text->hasGlyph(c);
}
