#pragma once
#include <memory>
#include <functional>
#include <string>

#include "Platform/GL/GpuDevice.h"

class BackBuffer;

// The one process-wide graphics record every D3DObject reaches: device,
// immediate context, swap chain, the two shared blend states and the back
// buffer. It owns the device it created; release() tears it down.
struct D3DGlobals {
    gpu::SwapChain* swapChain = nullptr;
    gpu::Device* device = nullptr;
    gpu::Context* context = nullptr;
    // colour = src * srcAlpha + dst * (1 - srcAlpha); alpha = src
    std::shared_ptr<gpu::BlendState> transparencyBlendState;
    // colour = src + dst * (1 - srcAlpha); alpha = src + dst * (1 - dstAlpha)
    std::shared_ptr<gpu::BlendState> premultipliedBlendState;
    BackBuffer* backBuffer = nullptr;

    static D3DGlobals* getInstance();
    static void destroyInstance();

    // On the window's current GL 4.5 core context; swapWindow shows a frame.
    bool createDevice(std::function<void()> swapWindow, float width, float height, bool fullscreen);
    // Headless (EGL surfaceless): tests, tools, servers that draw nothing.
    bool createHeadlessDevice(float width, float height);
    // Why the last creation failed (None after a success).
    gpu::DeviceFailure failure = gpu::DeviceFailure::None;
    void setViewport(float width, float height);
    void unbindRenderTargets(int16_t count);
    // Releases the blend states, the context and the device. The back buffer
    // belongs to its creator, which deletes it first.
    void release();

private:
    bool finishCreation(const std::string& error);
    std::unique_ptr<gpu::Device> ownedDevice;
};
