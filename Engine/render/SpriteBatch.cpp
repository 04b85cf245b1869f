/*
 * Collects text as coloured, textured quads and draws them together when the batch ends.
 * drawString turns each visible glyph into six vertices and groups them in runs by font texture;
 * end uploads the runs in chunks and draws them in call order. The GPU objects are created on
 * first need and then kept. Calls go begin, drawString as often as needed, end; another order
 * throws. A font must outlive the end call, because runs hold raw pointers to the texture it owns.
 */
#include "render/SpriteBatch.h"
#include "core/DebugOutput.h"
#include "render/D3DGlobals.h"
#include "render/OverlayProgram.h"
#include "render/SpriteFont.h"
#include "Platform/GL/GpuDevice.h"
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
// Pixel positions from the top left of the target; colours premultiplied.
const char* kSpriteShader = R"(
cbuffer SpriteConstants : register(b0)
{
    float2 targetSize;
    float2 padding;
};
Texture2D<float4> glyphTexture : register(t0);
SamplerState glyphSampler : register(s0);

struct SpriteVertex
{
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};
struct SpritePixel
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

SpritePixel vsSprite(SpriteVertex v)
{
    SpritePixel o;
    o.position = float4(v.position.x / targetSize.x * 2.0 - 1.0, 1.0 - v.position.y / targetSize.y * 2.0, 0.0, 1.0);
    o.uv = v.uv;
    o.color = v.color;
    return o;
}

float4 psSprite(SpritePixel p) : SV_Target
{
    return glyphTexture.Sample(glyphSampler, p.uv) * p.color;
}
)";

// Order and sizes must match the input elements in prepare: position at byte 0, uv at 8, colour at
// 16, 32 bytes in all.
struct Vertex {
    float x, y, u, v;
    float color[4];
};
// A multiple of six, so that splitting a long run does not cut a quad: 12288 vertices are 2048
// quads.
constexpr uint32_t kMaxVertices = 6 * 2048;

struct FontTexture {
    std::shared_ptr<gpu::Texture2D> texture;
    std::shared_ptr<gpu::ShaderResourceView> view;
};
}

struct SpriteBatch::Gpu {
    // A stretch of the queue that uses one texture; first and count are in vertices.
    struct Run {
        FontTexture* texture;
        size_t first;
        size_t count;
    };
    bool attempted = false;
    bool ready = false;
    OverlayProgram program;
    std::shared_ptr<gpu::Buffer> vertices;
    std::shared_ptr<gpu::SamplerState> sampler;
    std::shared_ptr<gpu::BlendState> blend;
    std::vector<Vertex> queue;
    std::vector<Run> runs;
    size_t quads = 0;

    // Builds the GPU objects once. The first result, good or bad, is what later calls return, so a
    // failed build is not repeated for each batch.
    bool prepare(D3DGlobals* g) {
        if (attempted)
            return ready;
        attempted = true;
        if (!g || !g->device)
            return false;
        gpu::Device* device = g->device;
        std::vector<gpu::InputElementDesc> elements(3);
        elements[0].semanticName = "POSITION";
        elements[0].format = gpu::eFormatR32G32Float;
        elements[1].semanticName = "TEXCOORD";
        elements[1].format = gpu::eFormatR32G32Float;
        elements[2].semanticName = "COLOR";
        elements[2].format = gpu::eFormatR32G32B32A32Float;
        std::string errors;
        if (!program.build(device, kSpriteShader, "vsSprite", "psSprite", "sprite", elements, 16,
                           /*pixelReadsConstants=*/false, errors)) {
            DebugOutput::getInstance()->printChannelPriorityA(
                eDebugChannelRendering, ePriorityError, "Sprite batch could not be created: %s\n", errors.c_str());
            return false;
        }
        vertices = OverlayProgram::createDynamicBuffer(device, kMaxVertices * sizeof(Vertex), gpu::eBindVertexBuffer);
        gpu::SamplerDesc sd;
        sd.filter = gpu::Filter::MinMagMipLinear;
        sampler = device->createSamplerState(sd);
        // Premultiplied opacity.
        gpu::BlendDesc bd;
        // The result is source + target * (1 - alpha): half-opaque white, 0.5 in all four
        // channels, over 0.2 gives 0.6.
        bd.renderTarget[0].blendEnable = true;
        bd.renderTarget[0].srcBlend = gpu::BlendFactor::One;
        bd.renderTarget[0].destBlend = gpu::BlendFactor::InvSrcAlpha;
        bd.renderTarget[0].srcBlendAlpha = gpu::BlendFactor::One;
        bd.renderTarget[0].destBlendAlpha = gpu::BlendFactor::InvSrcAlpha;
        blend = device->createBlendState(bd);
        ready = vertices && sampler && blend;
        return ready;
    }

    // Creates the font's texture on first use and stores it in the font. A failed creation is
    // stored as well, with a null view, and flush skips its runs.
    FontTexture* textureOf(D3DGlobals* g, SpriteFont& font) {
        if (font.gpuTexture)
            return static_cast<FontTexture*>(font.gpuTexture.get());
        auto t = std::make_shared<FontTexture>();
        gpu::Texture2DDesc td;
        td.width = font.textureWidth;
        td.height = font.textureHeight;
        td.format = static_cast<gpu::GpuFormat>(font.textureFormat);
        td.usage = gpu::Usage::Immutable;
        td.bindFlags = gpu::eBindShaderResource;
        gpu::SubresourceData data;
        data.data = font.pixels.data();
        data.rowPitch = font.rowPitch;
        data.slicePitch = font.rowPitch * font.rowCount;
        t->texture = g->device->createTexture2D(td, &data);
        if (t->texture)
            t->view = g->device->createShaderResourceView(t->texture, nullptr);
        font.gpuTexture = t;
        return t.get();
    }

    void flush(D3DGlobals* g) {
        if (queue.empty() || !ready)
            return;
        gpu::Context* ctx = g->context;
        // Laid out as SpriteConstants: width, height, then two floats of padding. Without a swap
        // chain the size is 1 by 1, which keeps the shader from dividing by zero.
        const float size[4] = {g->swapChain ? float(g->swapChain->width()) : 1.0f,
                               g->swapChain ? float(g->swapChain->height()) : 1.0f, 0.0f, 0.0f};
        if (!program.apply(ctx, size, sizeof(size), blend.get()))
            return;
        gpu::SamplerState* samplers[] = {sampler.get()};
        ctx->setSamplers(gpu::Stage::Pixel, 0, 1, samplers);
        const uint32_t stride = sizeof(Vertex), offset = 0;
        gpu::Buffer* vbs[] = {vertices.get()};
        ctx->setVertexBuffers(0, 1, vbs, &stride, &offset);
        gpu::MappedSubresource m;
        for (const Run& run : runs) {
            if (!run.texture || !run.texture->view)
                continue;
            gpu::ShaderResourceView* views[] = {run.texture->view.get()};
            ctx->setShaderResources(gpu::Stage::Pixel, 0, 1, views);
            // A run of 15000 vertices goes out as 12288 and then 2712. Each map discards the old
            // contents and fills the buffer from its start, so each draw begins at vertex 0. A
            // failed map gives up the current run only.
            for (size_t done = 0; done < run.count; done += kMaxVertices) {
                const size_t n = std::min<size_t>(kMaxVertices, run.count - done);
                if (!ctx->map(vertices.get(), 0, gpu::MapType::WriteDiscard, m))
                    break;
                std::memcpy(m.data, queue.data() + run.first + done, n * sizeof(Vertex));
                ctx->unmap(vertices.get(), 0);
                ctx->draw(static_cast<uint32_t>(n), 0);
            }
        }
        // Takes the last font texture off pixel slot 0, so that it does not stay bound after the
        // batch.
        gpu::ShaderResourceView* none[] = {nullptr};
        ctx->setShaderResources(gpu::Stage::Pixel, 0, 1, none);
        OverlayProgram::restoreStates(ctx);
    }
};

SpriteBatch::SpriteBatch() : gpu(std::make_unique<Gpu>()) {}
// Defined here, where Gpu is a complete type, as unique_ptr needs to delete it.
SpriteBatch::~SpriteBatch() = default;

// end leaves this count alone, so it can be read until the next begin.
size_t SpriteBatch::queuedQuads() const {
    return gpu->quads;
}

void SpriteBatch::begin() {
    if (open)
        throw std::logic_error("Cannot nest Begin calls on a single SpriteBatch");
    open = true;
    gpu->queue.clear();
    gpu->runs.clear();
    gpu->quads = 0;
}

void SpriteBatch::end() {
    if (!open)
        throw std::logic_error("Begin must be called before End");
    // Closed first, so that begin works again even if the drawing below throws.
    open = false;
    D3DGlobals* g = d3dGlobals;
    if (gpu->prepare(g))
        gpu->flush(g);
    gpu->queue.clear();
    gpu->runs.clear();
}

// x and y are pixels from the target's top left, and color must already be premultiplied. Without
// a device the quads are still queued and counted, but with a null texture.
void SpriteBatch::drawString(SpriteFont& font, const std::wstring& text, float x, float y, const float color[4]) {
    if (!open)
        throw std::logic_error("Begin must be called before Draw");
    D3DGlobals* g = d3dGlobals;
    FontTexture* texture = nullptr;
    if (g && g->device && gpu->prepare(g))
        texture = gpu->textureOf(g, font);
    // A zero size becomes 1 to avoid a division by zero in the uv values.
    const float tw = font.textureWidth ? float(font.textureWidth) : 1.0f;
    const float th = font.textureHeight ? float(font.textureHeight) : 1.0f;
    const size_t first = gpu->queue.size();
    font.forEachGlyph(text, [&](const SpriteFont::Glyph& glyph, float px, float py, uint32_t) {
        // A glyph without area adds no quad.
        if (glyph.right <= glyph.left || glyph.bottom <= glyph.top)
            return;
        const float x0 = x + px, y0 = y + py + glyph.yOffset;
        const float x1 = x0 + glyph.width(), y1 = y0 + glyph.height();
        const float u0 = glyph.left / tw, v0 = glyph.top / th, u1 = glyph.right / tw, v1 = glyph.bottom / th;
        const Vertex a{x0, y0, u0, v0, {color[0], color[1], color[2], color[3]}};
        const Vertex b{x1, y0, u1, v0, {color[0], color[1], color[2], color[3]}};
        const Vertex c{x1, y1, u1, v1, {color[0], color[1], color[2], color[3]}};
        const Vertex d{x0, y1, u0, v1, {color[0], color[1], color[2], color[3]}};
        // Two triangles, a-b-c and a-c-d, share the diagonal; there is no index buffer.
        for (const Vertex& v : {a, b, c, a, c, d})
            gpu->queue.push_back(v);
        ++gpu->quads;
    });
    const size_t count = gpu->queue.size() - first;
    if (count == 0)
        return;
    // Extends the last run when the texture is the same and the vertices follow on. Strings of 60
    // and 30 vertices in one font, then 12 in another, give runs (0, 90) and (90, 12): two draws
    // instead of three.
    if (!gpu->runs.empty() && gpu->runs.back().texture == texture &&
        gpu->runs.back().first + gpu->runs.back().count == first)
        gpu->runs.back().count += count;
    else
        gpu->runs.push_back({texture, first, count});
}
