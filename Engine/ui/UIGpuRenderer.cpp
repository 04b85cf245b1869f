#include "ui/UIGpuRenderer.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "render/D3DGlobals.h"
#include "render/OverlayProgram.h"
#include "render/Text.h"
#include "render/Texture.h"
#include "Platform/GL/GpuDevice.h"
#include <cstring>

namespace {
struct QuadVertex {
    float x, y, u, v;
};
// Two triangles over the unit square; y up, the picture's top row at y = 1.
const QuadVertex kQuad[6] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}, {1, 0, 1, 1}};

struct TextureConstants {
    float projection[16];
    float screenPosition[2];
    float size[2];
    float topLeftUV[2];
    float uvOffset[2];
    float alpha;
    float padding[3];
};
struct ColorConstants {
    float projection[16];
    float screenPosition[2];
    float size[2];
    float color[4];
};

std::string readShader(const std::wstring& relative) {
    GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    const std::wstring path = config ? config->getAssetPath(relative) : relative;
    std::string bytes;
    auto resolved = FileSystem::resolveNoCase(toNarrow(path));
    if (!resolved || !FileSystem::readFile(*resolved, bytes))
        return {};
    return bytes;
}
}

struct UIGpuRenderer::Gpu {
    bool ready = false;
    OverlayProgram textured, flat;
    std::shared_ptr<gpu::Buffer> quad;
    std::shared_ptr<gpu::SamplerState> sampler;

    bool build(gpu::Device* device, const std::wstring& file, uint32_t constantBytes, OverlayProgram& out) {
        const std::string source = readShader(file);
        if (source.empty()) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelUISystem, ePriorityError,
                                                             L"Could not read %s\n", file.c_str());
            return false;
        }
        std::vector<gpu::InputElementDesc> elements(2);
        elements[0].semanticName = "POSITION";
        elements[0].format = gpu::eFormatR32G32Float;
        elements[1].semanticName = "TEXCOORD";
        elements[1].format = gpu::eFormatR32G32Float;
        std::string errors;
        // The widget pixel stages read the record too (opacity, colour).
        if (!out.build(device, source, "vsQuad", "psQuad", toNarrow(file), elements, constantBytes,
                       /*pixelReadsConstants=*/true, errors)) {
            DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelUISystem, ePriorityError,
                                                              "%s failed to compile: %s\n", toNarrow(file).c_str(),
                                                              errors.c_str());
            return false;
        }
        return true;
    }

    void create(D3DGlobals* g) {
        if (!g || !g->device)
            return;
        gpu::Device* device = g->device;
        if (!build(device, L"Shaders/quadTexture.hlsl", sizeof(TextureConstants), textured) ||
            !build(device, L"Shaders/quadColor.hlsl", sizeof(ColorConstants), flat))
            return;
        gpu::BufferDesc vb;
        vb.byteWidth = sizeof(kQuad);
        vb.usage = gpu::Usage::Immutable;
        vb.bindFlags = gpu::eBindVertexBuffer;
        gpu::SubresourceData data;
        data.data = kQuad;
        quad = device->createBuffer(vb, &data);
        gpu::SamplerDesc sd;
        sampler = device->createSamplerState(sd);
        ready = quad && sampler;
    }

    template <typename Constants>
    void drawWith(D3DGlobals* g, OverlayProgram& program, const Constants& constants, gpu::ShaderResourceView* view) {
        gpu::Context* ctx = g->context;
        if (!program.apply(ctx, &constants, sizeof(Constants), g->transparencyBlendState.get()))
            return;
        if (view) {
            gpu::ShaderResourceView* views[] = {view};
            ctx->setShaderResources(gpu::Stage::Pixel, 0, 1, views);
            gpu::SamplerState* samplers[] = {sampler.get()};
            ctx->setSamplers(gpu::Stage::Pixel, 0, 1, samplers);
        }
        const uint32_t stride = sizeof(QuadVertex), offset = 0;
        gpu::Buffer* vbs[] = {quad.get()};
        ctx->setVertexBuffers(0, 1, vbs, &stride, &offset);
        ctx->draw(6, 0);
        if (view) {
            gpu::ShaderResourceView* none[] = {nullptr};
            ctx->setShaderResources(gpu::Stage::Pixel, 0, 1, none);
        }
        OverlayProgram::restoreStates(ctx);
    }
};

namespace {
// The part of both constant records that places the quad.
template <typename Constants>
void placeQuad(Constants& c, const float projection[16], const UIRenderer::Rect& rect) {
    std::memcpy(c.projection, projection, sizeof(c.projection));
    c.screenPosition[0] = rect.x;
    c.screenPosition[1] = rect.y;
    c.size[0] = rect.width;
    c.size[1] = rect.height;
}
}

UIGpuRenderer::UIGpuRenderer() : gpu(std::make_unique<Gpu>()) {
    gpu->create(d3dGlobals);
}

UIGpuRenderer::~UIGpuRenderer() = default;

void UIGpuRenderer::beginFrame(const float p[16], float, float) {
    std::memcpy(projection, p, sizeof(projection));
}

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
    if (alpha)
        lastAlpha = *alpha;
    if (!gpu->ready || !texture)
        return;
    gpu::ShaderResourceView* view = static_cast<Texture*>(texture)->getSRV();
    if (!view)
        return;
    TextureConstants c{};
    placeQuad(c, projection, rect);
    c.topLeftUV[0] = topLeftUV[0];
    c.topLeftUV[1] = topLeftUV[1];
    c.uvOffset[0] = uvOffset[0];
    c.uvOffset[1] = uvOffset[1];
    c.alpha = lastAlpha;
    gpu->drawWith(d3dGlobals, gpu->textured, c, view);
}

void UIGpuRenderer::drawColorQuad(const Rect& rect, const float color[4]) {
    if (!gpu->ready)
        return;
    ColorConstants c{};
    placeQuad(c, projection, rect);
    std::memcpy(c.color, color, sizeof(c.color));
    gpu->drawWith(d3dGlobals, gpu->flat, c, nullptr);
}

void UIGpuRenderer::selectFont(const std::wstring& family, int pointSize) {
    if (Text* text = EngineGlobals::getInstance()->text)
        text->selectFont(family, pointSize);
}

void UIGpuRenderer::measureText(const std::wstring& s, float& width, float& height) {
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
