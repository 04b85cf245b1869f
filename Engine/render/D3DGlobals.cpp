/*
 * Creates the shared graphics record on first use, fills it from a window or headless device, and
 * tears it down again. Both ways of creating a device end in finishCreation, which publishes the
 * raw pointers and builds the blend states. Each D3DObject keeps the record's address from its
 * construction, so those objects must be finished with it before destroyInstance deletes it.
 */
#include "render/D3DGlobals.h"

#include "core/DebugOutput.h"

#include <atomic>
#include <mutex>

namespace {
// Worker threads reach it too (buffers made with foliage packages): the
// first use must make one instance, not one per racing thread.
std::atomic<D3DGlobals*> instance{nullptr};
// Guards making and removing the instance; once it exists, lookups do not take the lock.
std::mutex instanceMutex;
}

D3DGlobals* D3DGlobals::getInstance() {
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished object behind it.
    if (D3DGlobals* existing = instance.load(std::memory_order_acquire))
        return existing;
    std::lock_guard<std::mutex> lock(instanceMutex);
    // Looked up again because two threads may both have found null; the second one in takes what
    // the first made. The lock already gives the ordering, so relaxed is enough.
    D3DGlobals* made = instance.load(std::memory_order_relaxed);
    if (!made) {
        made = new D3DGlobals();
        instance.store(made, std::memory_order_release);
    }
    return made;
}

void D3DGlobals::destroyInstance() {
    // Released while still reachable: what it lets go of may look it up.
    if (D3DGlobals* current = instance.load(std::memory_order_acquire))
        current->release();
    D3DGlobals* gone = nullptr;
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        // Taken out under the lock but deleted outside it. A later getInstance would make a new,
        // empty record.
        gone = instance.exchange(nullptr);
    }
    delete gone;
}

bool D3DGlobals::createDevice(std::function<void()> swapWindow, float width, float height, bool fullscreen) {
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelD3D, ePriorityInfo,
                                                      "Create Debug D3D11 Context...\n");
    std::string error;
    ownedDevice =
        gpu::Device::createForCurrentContext(uint32_t(width), uint32_t(height), std::move(swapWindow), error, &failure);
    return finishCreation(error);
}

bool D3DGlobals::createHeadlessDevice(float width, float height) {
    std::string error;
    ownedDevice = gpu::Device::createHeadless(uint32_t(width), uint32_t(height), error, &failure);
    return finishCreation(error);
}

bool D3DGlobals::finishCreation(const std::string& error) {
    if (!ownedDevice) {
        // The reason goes to the log below the box threshold: the caller
        // logs the Severe failure line, and that is the one message box.
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelD3D, ePriorityWarning, "%s\n", error.c_str());
        return false;
    }
    gpu::setLogSink([](const std::string& text) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelD3D, ePriorityError, "%s\n", text.c_str());
    });
    // Borrowed from ownedDevice and valid only as long as it lives, so release sets them to null
    // before it frees the device.
    device = ownedDevice.get();
    context = device->immediateContext();
    swapChain = device->swapChain();

    gpu::BlendDesc transparency;
    auto& t = transparency.renderTarget[0];
    t.blendEnable = true;
    // For example, a source of 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
    t.srcBlend = gpu::BlendFactor::SrcAlpha;
    t.destBlend = gpu::BlendFactor::InvSrcAlpha;
    t.srcBlendAlpha = gpu::BlendFactor::One;
    t.destBlendAlpha = gpu::BlendFactor::Zero;
    transparencyBlendState = device->createBlendState(transparency);

    gpu::BlendDesc premultiplied;
    auto& p = premultiplied.renderTarget[0];
    p.blendEnable = true;
    // The source colour already carries its alpha, so it is not multiplied again. Alpha builds up
    // as coverage: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    p.srcBlend = gpu::BlendFactor::One;
    p.destBlend = gpu::BlendFactor::InvSrcAlpha;
    p.srcBlendAlpha = gpu::BlendFactor::One;
    p.destBlendAlpha = gpu::BlendFactor::InvDestAlpha;
    premultipliedBlendState = device->createBlendState(premultiplied);
    return true;
}

void D3DGlobals::setViewport(float width, float height) {
    if (!context)
        return;
    gpu::Viewport vp;
    vp.width = width;
    vp.height = height;
    context->setViewports(1, &vp);
}

void D3DGlobals::unbindRenderTargets(int16_t count) {
    // The count is only checked for being negative; any other value unbinds all colour targets and
    // the depth view.
    if (context && count >= 0)
        context->setRenderTargets(0, nullptr, nullptr);
}

void D3DGlobals::release() {
    // The blend states go while their device still exists. Running this twice does no harm, as
    // every member is then already empty.
    transparencyBlendState.reset();
    premultipliedBlendState.reset();
    gpu::setLogSink(nullptr);
    swapChain = nullptr;
    context = nullptr;
    device = nullptr;
    ownedDevice.reset();
}
