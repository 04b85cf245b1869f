#pragma once
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/GL/GpuTypes.h"
#include "Platform/GL/HlslCompiler.h"

// The device layer: device (creation), context (binding, drawing, copies) and
// swap chain, shaped like the engine's drawing code expects and carried out on
// OpenGL 4.5 core.
//
// Threads: GL objects are created and used on the device's thread only. A
// create call from another thread returns the object at once with its data
// copied; the GL object is made on the device thread before its first use
// (or at Device::flushPendingCreation).
namespace gpu {

class Device;
class Context;

// Where the device layer's own messages go (GL compile and link logs,
// refused bindings). Standard error until set.
void setLogSink(std::function<void(const std::string&)> sink);
void logMessage(const std::string& text);

class Resource : public std::enable_shared_from_this<Resource> {
public:
    enum class Kind : uint8_t { Buffer, Texture2D };
    virtual ~Resource();
    Kind kind() const { return resourceKind; }
    Device* device() const { return owner; }

protected:
    Resource(Device* device, Kind kind) : owner(device), resourceKind(kind) {}
    Device* owner;
    Kind resourceKind;
};

class Buffer : public Resource {
public:
    explicit Buffer(Device* device, const BufferDesc& desc) : Resource(device, Kind::Buffer), description(desc) {}
    ~Buffer() override;
    const BufferDesc& desc() const { return description; }
    unsigned glName();  // device thread; creates the GL object on first use

private:
    friend class Device;
    friend class Context;
    BufferDesc description;
    unsigned name = 0;
    std::vector<uint8_t> pendingData;  // creation deferred from another thread
    bool pending = false;
    std::vector<uint8_t> mapShadow;  // the bytes handed out by map()
    MapType mapType = MapType::Read;
};

class Texture2D : public Resource {
public:
    explicit Texture2D(Device* device, const Texture2DDesc& desc)
        : Resource(device, Kind::Texture2D), description(desc) {}
    ~Texture2D() override;
    const Texture2DDesc& desc() const { return description; }
    unsigned glName();

private:
    friend class Device;
    friend class Context;
    Texture2DDesc description;
    unsigned name = 0;
    std::vector<std::vector<uint8_t>> pendingLevels;  // slice-major, mip-minor
    bool pending = false;
    std::vector<uint8_t> mapShadow;
    uint32_t mappedSubresource = 0;
    MapType mapType = MapType::Read;
};

// Views keep their resource alive (a view may be the only holder).
class ShaderResourceView : public std::enable_shared_from_this<ShaderResourceView> {
public:
    ~ShaderResourceView();
    const std::shared_ptr<Resource>& resource() const { return target; }
    const ShaderResourceViewDesc& desc() const { return description; }
    unsigned glTexture();  // texture view name (device thread)
    // Trades what two views show, so holders of this one see the other's
    // resource (a texture reloaded in place).
    void exchange(ShaderResourceView& other);

private:
    friend class Device;
    friend class Context;
    std::shared_ptr<Resource> target;
    ShaderResourceViewDesc description;
    unsigned viewName = 0;
    uint32_t stride = 0;  // structured buffers
};

class UnorderedAccessView : public std::enable_shared_from_this<UnorderedAccessView> {
public:
    ~UnorderedAccessView();
    const std::shared_ptr<Resource>& resource() const { return target; }
    const UnorderedAccessViewDesc& desc() const { return description; }

private:
    friend class Device;
    friend class Context;
    std::shared_ptr<Resource> target;
    UnorderedAccessViewDesc description;
    unsigned viewName = 0;
    uint32_t stride = 0;
};

class RenderTargetView : public std::enable_shared_from_this<RenderTargetView> {
public:
    ~RenderTargetView();
    const std::shared_ptr<Resource>& resource() const { return target; }
    const RenderTargetViewDesc& desc() const { return description; }

private:
    friend class Device;
    friend class Context;
    std::shared_ptr<Resource> target;
    RenderTargetViewDesc description;
    unsigned viewName = 0;  // texture view when the format differs in class
};

class DepthStencilView : public std::enable_shared_from_this<DepthStencilView> {
public:
    const std::shared_ptr<Resource>& resource() const { return target; }
    const DepthStencilViewDesc& desc() const { return description; }

private:
    friend class Device;
    friend class Context;
    std::shared_ptr<Resource> target;
    DepthStencilViewDesc description;
};

class SamplerState : public std::enable_shared_from_this<SamplerState> {
public:
    ~SamplerState();
    const SamplerDesc& desc() const { return description; }

private:
    friend class Device;
    friend class Context;
    SamplerDesc description;
    unsigned name = 0;
};

class BlendState : public std::enable_shared_from_this<BlendState> {
public:
    const BlendDesc& desc() const { return description; }

private:
    friend class Device;
    BlendDesc description;
};

class RasterizerState : public std::enable_shared_from_this<RasterizerState> {
public:
    const RasterizerDesc& desc() const { return description; }

private:
    friend class Device;
    RasterizerDesc description;
};

class DepthStencilState : public std::enable_shared_from_this<DepthStencilState> {
public:
    const DepthStencilDesc& desc() const { return description; }

private:
    friend class Device;
    DepthStencilDesc description;
};

// One compiled stage (vertex, geometry, pixel or compute shader).
class ShaderStage : public std::enable_shared_from_this<ShaderStage> {
public:
    ~ShaderStage();
    Stage stage() const { return code.stage; }
    const CompiledStage& compiled() const { return code; }
    // Unique for the process: programs are cached by it, never by address.
    uint64_t serial() const { return id; }
    unsigned glShader();  // device thread; 0 when GLSL compilation failed

private:
    friend class Device;
    friend class Context;
    CompiledStage code;
    unsigned name = 0;
    bool attempted = false;
    Device* owner = nullptr;
    uint64_t id = 0;
};

class InputLayout : public std::enable_shared_from_this<InputLayout> {
public:
    struct Attribute {
        uint32_t location;
        GpuFormat format;
        uint32_t slot;
        uint32_t offset;
        bool perInstance;
        uint32_t stepRate;
    };
    const std::vector<Attribute>& attributes() const { return attrs; }
    ~InputLayout();

private:
    friend class Device;
    friend class Context;
    std::vector<Attribute> attrs;
    unsigned vao = 0;
    Device* owner = nullptr;
};

class SwapChain;

// Why no device could be made: the number the start-up reports.
enum class DeviceFailure : int { None = 0, NoContext = 1, OldContext = 2, NoBackBuffer = 3, NoDisplay = 4 };

class Device {
public:
    // A headless device: a 4.5 core context through EGL's surfaceless
    // platform, with a back buffer of the given size. Null (and the reason
    // in error, its kind in failure) when no such context can be made.
    static std::unique_ptr<Device> createHeadless(uint32_t width, uint32_t height, std::string& error,
                                                  DeviceFailure* failure = nullptr);
    // A device on the calling thread's current 4.5 core context (a window's):
    // present() blits the back buffer into the window's framebuffer and
    // calls swapWindow.
    static std::unique_ptr<Device> createForCurrentContext(uint32_t width, uint32_t height,
                                                           std::function<void()> swapWindow, std::string& error,
                                                           DeviceFailure* failure = nullptr);
    ~Device();

    Context* immediateContext() { return context.get(); }
    SwapChain* swapChain() { return swap.get(); }
    bool isDeviceThread() const { return std::this_thread::get_id() == thread; }

    std::shared_ptr<Buffer> createBuffer(const BufferDesc& desc, const SubresourceData* initial);
    // initial: one entry per subresource, slice-major then mip (slice * mips + mip).
    std::shared_ptr<Texture2D> createTexture2D(const Texture2DDesc& desc, const SubresourceData* initial);
    std::shared_ptr<ShaderResourceView> createShaderResourceView(const std::shared_ptr<Resource>& resource,
                                                                 const ShaderResourceViewDesc* desc);
    std::shared_ptr<UnorderedAccessView> createUnorderedAccessView(const std::shared_ptr<Resource>& resource,
                                                                   const UnorderedAccessViewDesc* desc);
    std::shared_ptr<RenderTargetView> createRenderTargetView(const std::shared_ptr<Resource>& resource,
                                                             const RenderTargetViewDesc* desc);
    std::shared_ptr<DepthStencilView> createDepthStencilView(const std::shared_ptr<Resource>& resource,
                                                             const DepthStencilViewDesc* desc);
    std::shared_ptr<SamplerState> createSamplerState(const SamplerDesc& desc);
    std::shared_ptr<BlendState> createBlendState(const BlendDesc& desc);
    std::shared_ptr<RasterizerState> createRasterizerState(const RasterizerDesc& desc);
    std::shared_ptr<DepthStencilState> createDepthStencilState(const DepthStencilDesc& desc);
    // The stage kind comes from the compiled code.
    std::shared_ptr<ShaderStage> createShader(const CompiledStage& code);
    // Elements are matched to the vertex stage's inputs by semantic; elements
    // the stage does not read are skipped (they still advance offsets).
    std::shared_ptr<InputLayout> createInputLayout(const std::vector<InputElementDesc>& elements,
                                                   const CompiledStage& vertexCode, std::string& error);

    // Carries out creations requested from other threads (device thread).
    void flushPendingCreation();
    // GL objects released on other threads are deleted here (device thread).
    void deleteLater(unsigned kind, unsigned name);

    std::string rendererName() const;
    // Mesa's software rasterizers (llvmpipe, softpipe): they decode a
    // block-compressed texel on every read, so callers may keep such
    // textures decoded. Known from the device's creation on, on any thread.
    bool softwareRasterizer() const { return software; }

private:
    Device();
    DeviceFailure initialise(uint32_t width, uint32_t height, std::string& error);
    void queuePending(std::weak_ptr<Resource> resource);
    // A view of the resource with the given description (or the default).
    template <typename View, typename Desc>
    static std::shared_ptr<View> newView(const std::shared_ptr<Resource>& resource, const Desc* desc);

    friend class Context;
    friend class SwapChain;
    friend class Buffer;
    friend class Texture2D;
    friend class ShaderStage;
    std::thread::id thread;
    bool software = false;
    std::unique_ptr<Context> context;
    std::unique_ptr<SwapChain> swap;
    std::mutex pendingMutex;
    std::vector<std::weak_ptr<Resource>> pendingResources;
    std::vector<std::pair<unsigned, unsigned>> pendingDeletes;
    struct Egl;
    std::unique_ptr<Egl> egl;
    std::function<void()> swapWindow;
};

class Context {
public:
    explicit Context(Device* device);
    ~Context();

    void setShader(Stage stage, ShaderStage* shader);  // null unbinds
    void setInputLayout(InputLayout* layout);
    void setShaderResources(Stage stage, uint32_t startSlot, uint32_t count, ShaderResourceView* const* views);
    void setUnorderedAccessViews(Stage stage, uint32_t startSlot, uint32_t count, UnorderedAccessView* const* views);
    void setConstantBuffers(Stage stage, uint32_t startSlot, uint32_t count, Buffer* const* buffers);
    void setSamplers(Stage stage, uint32_t startSlot, uint32_t count, SamplerState* const* samplers);
    void setVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets);
    void setIndexBuffer(Buffer* buffer, GpuFormat format, uint32_t offset);
    void setPrimitiveTopology(Topology topology);
    // No targets and no depth view: a framebuffer without attachments.
    void setRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth);
    void setViewports(uint32_t count, const Viewport* viewports);
    void setScissorRects(uint32_t count, const Rect* rects);
    void setBlendState(BlendState* state, const float factor[4], uint32_t sampleMask);
    void setDepthStencilState(DepthStencilState* state, uint32_t stencilRef);
    void setRasterizerState(RasterizerState* state);

    void draw(uint32_t vertexCount, uint32_t startVertex);
    void drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
    void drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance);
    void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                              uint32_t startInstance);
    // drawIndexed with every index known to lie in [0, lastIndex]: a
    // software rasterizer then shades each vertex of that range once
    // instead of looking each index up in a small cache.
    void drawIndexedRange(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex, uint32_t lastIndex);
    // The four counts of drawInstanced (vertices, instances, first vertex,
    // first instance) read by the device from the buffer at the byte offset,
    // where a dispatch may have written them: the CPU never waits for them.
    void drawInstancedIndirect(Buffer* arguments, uint32_t offset);
    // Later reads see the writes (a memory barrier follows every dispatch,
    // except on a device whose dispatch has finished when it returns).
    void dispatch(uint32_t x, uint32_t y, uint32_t z);
    // The three group counts of dispatch read by the device from the buffer
    // at the byte offset, as drawInstancedIndirect reads its counts: a
    // dispatch that an earlier one found needless costs no group.
    void dispatchIndirect(Buffer* arguments, uint32_t offset);

    void clearRenderTargetView(RenderTargetView* view, const float color[4]);
    void clearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);
    void clearUnorderedAccessViewFloat(UnorderedAccessView* view, const float values[4]);

    bool map(Resource* resource, uint32_t subresource, MapType type, MappedSubresource& out);
    void unmap(Resource* resource, uint32_t subresource);
    void updateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                           uint32_t rowPitch, uint32_t depthPitch);
    void copyResource(Resource* destination, Resource* source);
    void copySubresourceRegion(Resource* destination, uint32_t dstSubresource, uint32_t dstX, uint32_t dstY,
                               Resource* source, uint32_t srcSubresource, const Box* box);
    void generateMips(ShaderResourceView* view);

    // Reads back one subresource (tight rows, top row first) or buffer bytes.
    bool readTexture(Texture2D* texture, uint32_t mip, uint32_t slice, std::vector<uint8_t>& out);
    bool readBuffer(Buffer* buffer, uint32_t offset, uint32_t size, void* out);
    void flush();
    void finish();

    // Drops cached objects that reference a GL name about to be deleted.
    void forgetProgram(uint64_t stageSerial);

private:
    struct State;
    std::unique_ptr<State> state;
    Device* device;
    // The steps of a draw or dispatch, in the order prepareDraw runs them.
    bool prepareDraw();
    // prepareDraw for the bound compute shader alone; the barrier after.
    bool prepareDispatch();
    void dispatched();
    unsigned linkedProgram(const std::array<ShaderStage*, kStageCount>& stages);
    void setBaseVertex(unsigned program);
    void bindStageResources(int stage, const CompiledStage& code);
    void bindStorage(int stage, const CompiledStage& code, const ReflectedResource& resource);
    void bindImage(const ReflectedResource& resource, UnorderedAccessView* uav);
    void bindFramebuffer();
    // The bound colour target slot holding this very view, or -1.
    int boundColorSlot(const RenderTargetView* view) const;
    void applyRasterState();
    // False (reported once) when a layout reads past the records of a bound buffer.
    bool recordsHoldLayout(const std::string& shaderName);
    void bindVertexArray();
    friend class Device;
    friend class SwapChain;
};

// The back buffer: an SRGB8_ALPHA8 texture, presented with a y-flip into the
// window (or nowhere, headless). Its sRGB render-target view writes with
// sRGB conversion, a linear-format view without.
class SwapChain {
public:
    explicit SwapChain(Device* device);
    const std::shared_ptr<Texture2D>& buffer() const { return backBuffer; }
    bool resizeBuffers(uint32_t width, uint32_t height);
    void present(uint32_t syncInterval);
    uint32_t width() const { return backBuffer ? backBuffer->desc().width : 0; }
    uint32_t height() const { return backBuffer ? backBuffer->desc().height : 0; }

private:
    Device* device;
    std::shared_ptr<Texture2D> backBuffer;
    unsigned readFramebuffer = 0;
};

}  // namespace gpu
