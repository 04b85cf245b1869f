/*
 * Hands out the swap chain's back buffer as a colour target and presents it. Clearing and binding
 * both go through one cached view, which is made again when the swap chain holds another buffer.
 * Each call asks D3DGlobals afresh and does nothing while the device, context or swap chain is
 * missing.
 */
#include "render/ScreenFrame.h"
#include "render/D3DGlobals.h"
#include "Platform/GL/GpuDevice.h"
#include <memory>

namespace {
struct Target {
    gpu::Texture2D* buffer = nullptr;
    std::shared_ptr<gpu::RenderTargetView> view;
};
Target& target() {
    static Target t;
    return t;
}

// The swap chain's buffer is replaced on resize: the view follows it.
gpu::RenderTargetView* backBufferView(D3DGlobals* g) {
    if (!g || !g->device || !g->swapChain || !g->swapChain->buffer())
        return nullptr;
    Target& t = target();
    gpu::Texture2D* buffer = g->swapChain->buffer().get();
    // The raw pointer serves only for comparison: another address means the cached view still
    // belongs to a buffer the swap chain has given up.
    if (t.buffer != buffer || !t.view) {
        gpu::RenderTargetViewDesc desc;
        // An sRGB view encodes colours as they are written, so what draws here has to output
        // linear values.
        desc.format = gpu::eFormatR8G8B8A8UnormSrgb;
        t.view = g->device->createRenderTargetView(g->swapChain->buffer(), &desc);
        t.buffer = buffer;
    }
    return t.view.get();
}
}

namespace ScreenFrame {
void bind() {
    D3DGlobals* g = D3DGlobals::getInstance();
    gpu::RenderTargetView* view = backBufferView(g);
    if (!view || !g->context)
        return;
    gpu::RenderTargetView* views[] = {view};
    g->context->setRenderTargets(1, views, nullptr);
    gpu::Viewport vp;
    vp.width = width();
    vp.height = height();
    g->context->setViewports(1, &vp);
}

void clearAndBind(float red, float green, float blue, float alpha) {
    D3DGlobals* g = D3DGlobals::getInstance();
    gpu::RenderTargetView* view = backBufferView(g);
    if (!view || !g->context)
        return;
    const float c[4] = {red, green, blue, alpha};
    g->context->clearRenderTargetView(view, c);
    bind();
}

void present() {
    D3DGlobals* g = D3DGlobals::getInstance();
    if (g && g->swapChain)
        g->swapChain->present(0);
}

float width() {
    D3DGlobals* g = D3DGlobals::getInstance();
    return g && g->swapChain ? static_cast<float>(g->swapChain->width()) : 0.0f;
}

float height() {
    D3DGlobals* g = D3DGlobals::getInstance();
    return g && g->swapChain ? static_cast<float>(g->swapChain->height()) : 0.0f;
}
}
