// Builds the OpenGL device and the buffers, textures, views, samplers, shaders and layouts it
// hands out, keeping GL work on the thread that constructed the Device. A buffer or texture made
// on another thread keeps a copy of its data and stays pending until glName runs on the device
// thread, usually through flushPendingCreation. Destruction mirrors this: destructors pass GL
// names to releaseName, which deletes them, queues them, or forgets them once liveDevice has moved
// on. Creation methods check the description first and return null when it cannot be met. The
// define must precede the GL headers, which declare prototypes only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include "Platform/GL/GpuDevice.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <map>

#include "Platform/GL/GlFormat.h"

namespace gpu {

namespace {
// Held while the sink runs as well as while it is replaced, so a sink must not call logMessage or
// setLogSink itself: the mutex is not recursive.
std::mutex sinkMutex;
std::function<void(const std::string&)> logSink;
// The one live device: objects that outlive it release nothing.
std::atomic<Device*> liveDevice{nullptr};

// GL numbers each object type separately, so buffer 3 and texture 3 can both exist. A queued name
// therefore needs its kind to reach the right delete call.
enum DeleteKind : unsigned { eDeleteBuffer, eDeleteTexture, eDeleteSampler, eDeleteShader, eDeleteVertexArray };

// Compares the pointer without dereferencing it, so it may be asked about a device that has
// already been destroyed.
bool deviceAlive(Device* device) {
    return device && liveDevice.load() == device;
}

// Clears the caller's name on every path, so a second call does nothing. If the device is no
// longer live, the name is forgotten without a GL call.
void releaseName(Device* device, unsigned kind, unsigned& name) {
    if (!name)
        return;
    if (deviceAlive(device)) {
        // Deleting needs the context, which is current on the device thread. Other threads queue
        // the name, and flushPendingCreation later brings it back through this function.
        if (device->isDeviceThread()) {
            switch (kind) {
                case eDeleteBuffer:
                    glDeleteBuffers(1, &name);
                    break;
                case eDeleteTexture:
                    glDeleteTextures(1, &name);
                    break;
                case eDeleteSampler:
                    glDeleteSamplers(1, &name);
                    break;
                case eDeleteShader:
                    glDeleteShader(name);
                    break;
                case eDeleteVertexArray:
                    glDeleteVertexArrays(1, &name);
                    break;
            }
        } else {
            device->deleteLater(kind, name);
        }
    }
    name = 0;
}

// Counts the levels down to 1x1, halving each side with rounding down and holding it at 1. For 8x2
// the levels are 8x2, 4x1, 2x1 and 1x1, giving 4.
uint32_t mipCount(uint32_t w, uint32_t h) {
    uint32_t n = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++n;
    }
    return n;
}

}  // namespace

// An empty function restores the stderr output in logMessage.
void setLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    logSink = std::move(sink);
}

void logMessage(const std::string& text) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    if (logSink)
        logSink(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

Resource::~Resource() = default;

Buffer::~Buffer() {
    releaseName(owner, eDeleteBuffer, name);
}

// Creates the buffer on the first call from the device thread and returns the stored name
// afterwards. A call from another thread leaves pending set, so the device thread can still do the
// work later.
unsigned Buffer::glName() {
    if (pending && deviceAlive(owner) && owner->isDeviceThread()) {
        pending = false;
        glCreateBuffers(1, &name);
        GLenum usage = description.usage == Usage::Dynamic   ? GL_DYNAMIC_DRAW
                       : description.usage == Usage::Staging ? GL_STREAM_READ
                                                             : GL_STATIC_DRAW;
        // A null pointer reserves the storage but leaves its contents undefined.
        glNamedBufferData(name, description.byteWidth, pendingData.empty() ? nullptr : pendingData.data(), usage);
        pendingData.clear();
        // clear alone keeps the vector's capacity; this asks for the memory back, since GL now has
        // its own copy.
        pendingData.shrink_to_fit();
    }
    return name;
}

Texture2D::~Texture2D() {
    releaseName(owner, eDeleteTexture, name);
}

// Follows the same rules as Buffer::glName: one creation, on the device thread, from data saved by
// createTexture2D.
unsigned Texture2D::glName() {
    if (pending && deviceAlive(owner) && owner->isDeviceThread()) {
        pending = false;
        const Texture2DDesc& d = description;
        GlFormat f = glFormat(storageFormatOf(d));
        // The array target is used even for a single slice, because GL can view an array texture
        // either as an array or as a plain 2D layer. The immutable storage below is equally
        // needed, as glTextureView refuses textures without it.
        glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &name);
        glTextureStorage3D(name, GLsizei(d.mipLevels), f.internalFormat, GLsizei(d.width), GLsizei(d.height),
                           GLsizei(d.arraySize));
        glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, GLint(d.mipLevels - 1));
        // createTexture2D packs rows without padding. GL's default alignment of 4 would expect a
        // 3-byte row to occupy 4 bytes and shear the image.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (uint32_t slice = 0; slice < d.arraySize && !pendingLevels.empty(); ++slice) {
            for (uint32_t mip = 0; mip < d.mipLevels; ++mip) {
                // Levels are stored slice by slice: with 3 mips, slice 1 mip 2 is entry 1 * 3 + 2
                // = 5.
                const std::vector<uint8_t>& bytes = pendingLevels[slice * d.mipLevels + mip];
                // An empty entry marks a level the caller gave no data for; its contents stay
                // undefined.
                if (bytes.empty())
                    continue;
                // Sides halve per level but never reach 0: a width of 5 gives 5, 2, 1, 1.
                uint32_t w = std::max(1u, d.width >> mip), h = std::max(1u, d.height >> mip);
                if (isBlockCompressed(d.format))
                    glCompressedTextureSubImage3D(name, GLint(mip), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1,
                                                  f.internalFormat, GLsizei(bytes.size()), bytes.data());
                else
                    glTextureSubImage3D(name, GLint(mip), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1, f.format,
                                        f.type, bytes.data());
            }
        }
        pendingLevels.clear();
    }
    return name;
}

// The device is found through the target, which is still held here because members are destroyed
// after this body.
ShaderResourceView::~ShaderResourceView() {
    Device* d = target ? target->device() : nullptr;
    releaseName(d, eDeleteTexture, viewName);
}

// Swaps all the fields together so that a GL view name stays with the texture and description it
// was made from.
void ShaderResourceView::exchange(ShaderResourceView& other) {
    std::swap(target, other.target);
    std::swap(description, other.description);
    std::swap(viewName, other.viewName);
    std::swap(stride, other.stride);
}

// Makes the GL view on first use and caches it. Buffer views have no texture and return the stored
// name at once. A result of 0 is not cached as a failure, so the next call tries again.
unsigned ShaderResourceView::glTexture() {
    if (viewName || !target || target->kind() != Resource::Kind::Texture2D)
        return viewName;
    auto* tex = static_cast<Texture2D*>(target.get());
    if (!deviceAlive(tex->device()) || !tex->device()->isDeviceThread())
        return 0;
    unsigned base = tex->glName();
    if (!base)
        return 0;
    const Texture2DDesc& td = tex->desc();
    ShaderResourceViewDesc& d = description;
    // Limits the request to the levels that remain: with 10 levels and a start at 3, at most 7 are
    // left. The inner min keeps the start inside the texture, so the unsigned subtraction cannot
    // wrap. Layers are treated the same way.
    uint32_t mips = std::min(d.mipLevels, td.mipLevels - std::min(d.mostDetailedMip, td.mipLevels - 1));
    uint32_t layers = std::min(d.arraySize, td.arraySize - std::min(d.firstArraySlice, td.arraySize - 1));
    GLenum target2 = d.dimension == ViewDimension::Texture2DArray ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    // GL rejects a GL_TEXTURE_2D view with more than one layer.
    if (target2 == GL_TEXTURE_2D)
        layers = 1;
    // Depth storage can only be viewed in its own format, so the requested format is ignored for
    // depth textures.
    GpuFormat fmt = isDepthFormat(storageFormatOf(td)) ? storageFormatOf(td) : d.format;
    // glTextureView needs a name that has no target yet. glCreateTextures would already have given
    // it one.
    glGenTextures(1, &viewName);
    glTextureView(viewName, target2, base, glFormat(fmt).internalFormat, d.mostDetailedMip, mips, d.firstArraySlice,
                  layers);
    if (glGetError() != GL_NO_ERROR) {
        logMessage("Could not create a texture view of the requested format.");
        // A refused view leaves a name without storage, so it is removed and zeroed rather than
        // returned as usable.
        glDeleteTextures(1, &viewName);
        viewName = 0;
    }
    return viewName;
}

UnorderedAccessView::~UnorderedAccessView() {
    Device* d = target ? target->device() : nullptr;
    releaseName(d, eDeleteTexture, viewName);
}

RenderTargetView::~RenderTargetView() {
    Device* d = target ? target->device() : nullptr;
    releaseName(d, eDeleteTexture, viewName);
}

SamplerState::~SamplerState() {
    // Samplers are made on the device thread only; see createSamplerState.
    if (name && liveDevice.load())
        liveDevice.load()->isDeviceThread() ? glDeleteSamplers(1, &name)
                                            : liveDevice.load()->deleteLater(eDeleteSampler, name);
}

// Passes the id to forgetProgram before the shader name goes. The context is tested separately
// because ~Device resets it while the device still counts as live.
ShaderStage::~ShaderStage() {
    if (deviceAlive(owner) && owner->isDeviceThread() && owner->immediateContext())
        owner->immediateContext()->forgetProgram(id);
    releaseName(owner, eDeleteShader, name);
}

// Compiles on the first call from the device thread. A call from elsewhere returns before
// attempted is set, so compilation is only postponed.
unsigned ShaderStage::glShader() {
    if (attempted || !deviceAlive(owner) || !owner->isDeviceThread())
        return name;
    // Set before compiling so that broken source is tried and logged once; later calls just return
    // 0.
    attempted = true;
    GLenum type = code.stage == Stage::Vertex     ? GL_VERTEX_SHADER
                  : code.stage == Stage::Geometry ? GL_GEOMETRY_SHADER
                  : code.stage == Stage::Pixel    ? GL_FRAGMENT_SHADER
                                                  : GL_COMPUTE_SHADER;
    name = glCreateShader(type);
    const char* text = code.glsl.c_str();
    glShaderSource(name, 1, &text, nullptr);
    glCompileShader(name);
    GLint ok = 0;
    glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096] = {0};
        glGetShaderInfoLog(name, sizeof(log) - 1, nullptr, log);
        logMessage("GLSL compilation of '" + code.debugName + "' failed: " + log);
        glDeleteShader(name);
        name = 0;
    }
    return name;
}

// createInputLayout makes no vertex array itself, and releaseName ignores a name of 0, so a layout
// that was never used costs nothing here.
InputLayout::~InputLayout() {
    releaseName(owner, eDeleteVertexArray, vao);
}

// Filled in only by createHeadless. With createForCurrentContext it stays empty, and the
// destructor then leaves the caller's context alone.
struct Device::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

// The constructing thread becomes the device thread, so the GL context has to be current on it.
Device::Device() : thread(std::this_thread::get_id()) {}

// The order matters. The swap chain and context go while the device is still live, so GL names
// they hold can be released; the flush then carries out queued deletes; only after that is
// liveDevice cleared, which turns later releases into no-ops. Destroy the device on its own
// thread, because the flush does nothing elsewhere.
Device::~Device() {
    swap.reset();
    context.reset();
    flushPendingCreation();
    liveDevice.store(nullptr);
    if (egl && egl->display != EGL_NO_DISPLAY) {
        // A context that is still current is only marked for destruction, so it is unbound first.
        eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (egl->context != EGL_NO_CONTEXT)
            eglDestroyContext(egl->display, egl->context);
    }
}

// Sets up EGL without a window, then shares initialise with the other factory. On any failure the
// half-built device is destroyed on return, error holds the reason, and failure, which may be
// null, receives the category.
std::unique_ptr<Device> Device::createHeadless(uint32_t width, uint32_t height, std::string& error,
                                               DeviceFailure* failure) {
    auto fail = [&](DeviceFailure why, const char* text) {
        error = text;
        if (failure)
            *failure = why;
        return nullptr;
    };
    // This is an extension entry point, so it is looked up at run time and may be absent.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return fail(DeviceFailure::NoDisplay, "EGL has no platform displays");
    std::unique_ptr<Device> device(new Device());
    device->egl = std::make_unique<Egl>();
    Egl& e = *device->egl;
    e.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (e.display == EGL_NO_DISPLAY || !eglInitialize(e.display, nullptr, nullptr))
        return fail(DeviceFailure::NoDisplay, "EGL surfaceless display unavailable");
    // EGL starts out bound to OpenGL ES, so without this the context below would not be desktop
    // OpenGL.
    if (!eglBindAPI(EGL_OPENGL_API))
        return fail(DeviceFailure::NoContext, "EGL cannot bind OpenGL");
    const EGLint attribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // There is no surface to match, so the context is made without a config and bound with no draw
    // or read surface.
    e.context = eglCreateContext(e.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (e.context == EGL_NO_CONTEXT || !eglMakeCurrent(e.display, EGL_NO_SURFACE, EGL_NO_SURFACE, e.context))
        return fail(DeviceFailure::NoContext, "no OpenGL 4.5 core context");
    const DeviceFailure why = device->initialise(width, height, error);
    if (failure)
        *failure = why;
    if (why != DeviceFailure::None)
        return nullptr;
    return device;
}

// The caller's context must already be current on this thread, and the caller keeps ownership of
// it. swapWindow is stored before initialise runs.
std::unique_ptr<Device> Device::createForCurrentContext(uint32_t width, uint32_t height,
                                                        std::function<void()> swapWindow, std::string& error,
                                                        DeviceFailure* failure) {
    std::unique_ptr<Device> device(new Device());
    device->swapWindow = std::move(swapWindow);
    const DeviceFailure why = device->initialise(width, height, error);
    if (failure)
        *failure = why;
    if (why != DeviceFailure::None)
        return nullptr;
    return device;
}

// Checks the version, marks the device live, sets the global GL state and then builds the context
// and swap chain. On failure the caller discards the device, and its destructor clears liveDevice
// again.
DeviceFailure Device::initialise(uint32_t width, uint32_t height, std::string& error) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Folds the version into one number: 4.5 gives 45 and passes, 3.3 gives 33 and fails.
    if (major * 10 + minor < 45) {
        error = "OpenGL 4.5 is required, the context offers " + std::to_string(major) + "." + std::to_string(minor);
        // Without a current context nothing answers the version query.
        return major == 0 ? DeviceFailure::NoContext : DeviceFailure::OldContext;
    }
    // glName and glShader refuse to create anything for a device that is not live, so this has to
    // come before the context and the back buffer are made.
    liveDevice.store(this);
    const std::string renderer = rendererName();
    // These are Mesa's CPU rasterizers.
    software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
    // The engine's conventions: top-left origin, depth 0..1, clockwise front faces.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    // Encoding applies only to attachments with an sRGB format; linear targets are written
    // unchanged.
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    context = std::make_unique<Context>(this);
    swap = std::make_unique<SwapChain>(this);
    if (!swap->resizeBuffers(width, height)) {
        error = "back buffer could not be made";
        return DeviceFailure::NoBackBuffer;
    }
    return DeviceFailure::None;
}

// glGetString returns null without a current context, and a std::string must not be built from
// null.
std::string Device::rendererName() const {
    const GLubyte* r = glGetString(GL_RENDERER);
    return r ? reinterpret_cast<const char*>(r) : "";
}

// Only a weak reference is queued, so a resource dropped before the flush is never created in GL.
void Device::queuePending(std::weak_ptr<Resource> resource) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingResources.push_back(std::move(resource));
}

void Device::deleteLater(unsigned kind, unsigned name) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingDeletes.emplace_back(kind, name);
}

// Builds what other threads requested and deletes what they released. Call it regularly on the
// device thread; on any other thread it returns at once and leaves the queues intact.
void Device::flushPendingCreation() {
    if (!isDeviceThread())
        return;
    std::vector<std::weak_ptr<Resource>> resources;
    std::vector<std::pair<unsigned, unsigned>> deletes;
    {
        // The queues are swapped out so that the GL work runs without the lock and other threads
        // can keep queuing meanwhile.
        std::lock_guard<std::mutex> lock(pendingMutex);
        resources.swap(pendingResources);
        deletes.swap(pendingDeletes);
    }
    for (auto& weak : resources) {
        if (auto r = weak.lock()) {
            // Only createBuffer and createTexture2D queue resources, so anything that is not a
            // buffer is a texture. If glName has already run for one, this call changes nothing.
            if (r->kind() == Resource::Kind::Buffer)
                static_cast<Buffer*>(r.get())->glName();
            else
                static_cast<Texture2D*>(r.get())->glName();
        }
    }
    // The pair is copied, so releaseName zeroes only the copy. On this thread it deletes directly
    // and does not queue again.
    for (auto [kind, name] : deletes)
        releaseName(this, kind, name);
}

std::shared_ptr<Buffer> Device::createBuffer(const BufferDesc& desc, const SubresourceData* initial) {
    if (desc.byteWidth == 0)
        return nullptr;
    // A structured buffer must hold whole records: with a stride of 16, 96 bytes are accepted and
    // 100 are refused.
    if ((desc.miscFlags & eMiscBufferStructured) &&
        (desc.structureByteStride == 0 || desc.byteWidth % desc.structureByteStride != 0))
        return nullptr;
    // An immutable buffer without data is refused, as its contents are meant to be fixed at
    // creation.
    if (desc.usage == Usage::Immutable && !(initial && initial->data))
        return nullptr;
    auto buffer = std::make_shared<Buffer>(this, desc);
    buffer->pending = true;
    if (initial && initial->data) {
        const auto* bytes = static_cast<const uint8_t*>(initial->data);
        // Copies byteWidth bytes, so the caller's memory must be that large but need only last for
        // this call.
        buffer->pendingData.assign(bytes, bytes + desc.byteWidth);
    }
    if (isDeviceThread())
        buffer->glName();
    else
        queuePending(buffer);
    return buffer;
}

// If initial is given, it must point to one entry per slice and level, ordered slice by slice,
// counted after mipLevels is settled below. For an 8x8 texture with 2 slices and mipLevels 0, that
// is 2 * 4 = 8 entries. An entry with null data is allowed and skips its level.
std::shared_ptr<Texture2D> Device::createTexture2D(const Texture2DDesc& descIn, const SubresourceData* initial) {
    Texture2DDesc desc = descIn;
    if (desc.width == 0 || desc.height == 0 || desc.arraySize == 0 || desc.width > 16384 || desc.height > 16384 ||
        desc.arraySize > 2048 || desc.sampleCount != 1)
        return nullptr;
    // An internal format of 0 means the format has no GL counterpart here.
    if (glFormat(storageFormatOf(desc)).internalFormat == 0)
        return nullptr;
    uint32_t fullChain = mipCount(desc.width, desc.height);
    // Zero asks for the full chain, and a larger count is cut to it, since GL refuses storage with
    // more levels than the size allows.
    if (desc.mipLevels == 0 || desc.mipLevels > fullChain)
        desc.mipLevels = desc.mipLevels == 0 ? fullChain : fullChain;
    if (desc.usage == Usage::Immutable && !initial)
        return nullptr;
    auto texture = std::make_shared<Texture2D>(this, desc);
    texture->pending = true;
    if (initial) {
        texture->pendingLevels.resize(size_t(desc.arraySize) * desc.mipLevels);
        for (uint32_t slice = 0; slice < desc.arraySize; ++slice) {
            for (uint32_t mip = 0; mip < desc.mipLevels; ++mip) {
                const SubresourceData& s = initial[slice * desc.mipLevels + mip];
                if (!s.data)
                    continue;
                uint32_t w = std::max(1u, desc.width >> mip), h = std::max(1u, desc.height >> mip);
                uint32_t tight = rowPitch(desc.format, w);
                // Block-compressed data has one row per 4 texel rows, rounded up: a height of 10
                // gives 3 rows and a height of 1 still gives 1.
                uint32_t rows = isBlockCompressed(desc.format) ? (h + 3) / 4 : h;
                uint32_t pitch = s.rowPitch ? s.rowPitch : tight;
                // A pitch of 0 means tightly packed, but a smaller one than a row needs is an
                // error. Nothing exists in GL yet, so dropping the texture is enough.
                if (pitch < tight)
                    return nullptr;
                std::vector<uint8_t>& out = texture->pendingLevels[slice * desc.mipLevels + mip];
                out.resize(size_t(tight) * rows);
                const auto* src = static_cast<const uint8_t*>(s.data);
                // Removes the caller's row padding: with 12 useful bytes and a pitch of 16, row 2
                // is read at 32 and written at 24, as the upload in glName expects.
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(out.data() + size_t(r) * tight, src + size_t(r) * pitch, tight);
            }
        }
    }
    if (isDeviceThread())
        texture->glName();
    else
        queuePending(texture);
    return texture;
}

namespace {
// A structured-buffer view: the buffer needs the bind flag and a record
// stride, and the element range must lie inside it.
template <typename Desc>
bool placeBufferView(const Buffer& buffer, uint32_t bindFlag, uint32_t& stride, Desc& d) {
    if (!(buffer.desc().bindFlags & bindFlag) || buffer.desc().structureByteStride == 0)
        return false;
    stride = buffer.desc().structureByteStride;
    d.dimension = ViewDimension::Buffer;
    uint32_t count = buffer.desc().byteWidth / stride;
    // Zero stands for the whole buffer, so it fits only when firstElement is 0.
    if (d.numElements == 0)
        d.numElements = count;
    // Added in 64 bits so that a huge firstElement cannot wrap round and pass. With 16 records, 12
    // + 4 fits and 13 + 4 does not.
    return uint64_t(d.firstElement) + d.numElements <= count;
}

// A view of one texture subresource: the texture must have the bind flag and
// the slice and level must exist.
template <typename Desc>
bool fitsSubresource(const std::shared_ptr<Resource>& resource, const Desc* desc, uint32_t bindFlag) {
    if (!resource || resource->kind() != Resource::Kind::Texture2D)
        return false;
    auto* t = static_cast<Texture2D*>(resource.get());
    if (!(t->desc().bindFlags & bindFlag))
        return false;
    // A null description is checked with the default values of its type.
    Desc d = desc ? *desc : Desc{};
    return d.mipSlice < t->desc().mipLevels && d.arraySlice < t->desc().arraySize;
}
}  // namespace

// Makes no GL object. The view shares ownership of the resource, so the resource lives at least as
// long as its views.
template <typename View, typename Desc>
std::shared_ptr<View> Device::newView(const std::shared_ptr<Resource>& resource, const Desc* desc) {
    auto view = std::make_shared<View>();
    view->target = resource;
    if (desc)
        view->description = *desc;
    return view;
}

// Fills gaps in the description from the texture, then validates it. The completed copy in the
// view is what glTexture reads later, so the defaults must be settled here.
std::shared_ptr<ShaderResourceView> Device::createShaderResourceView(const std::shared_ptr<Resource>& resource,
                                                                     const ShaderResourceViewDesc* desc) {
    if (!resource)
        return nullptr;
    auto view = newView<ShaderResourceView>(resource, desc);
    ShaderResourceViewDesc& d = view->description;
    if (resource->kind() == Resource::Kind::Buffer)
        return placeBufferView(*static_cast<Buffer*>(resource.get()), eBindShaderResource, view->stride, d) ? view
                                                                                                            : nullptr;
    auto* t = static_cast<Texture2D*>(resource.get());
    if (!(t->desc().bindFlags & eBindShaderResource))
        return nullptr;
    if (d.format == eFormatUnknown)
        d.format = t->desc().format;
    if (d.dimension == ViewDimension::Unknown)
        d.dimension = t->desc().arraySize > 1 ? ViewDimension::Texture2DArray : ViewDimension::Texture2D;
    if (d.mostDetailedMip >= t->desc().mipLevels || d.firstArraySlice >= t->desc().arraySize)
        return nullptr;
    // Depth textures are exempt because glTexture views them in their storage format whatever was
    // asked for.
    if (glFormat(d.format).internalFormat == 0 && !isDepthFormat(storageFormatOf(t->desc())))
        return nullptr;
    // On the device thread a view GL refuses is reported now. Elsewhere the view is returned
    // unbuilt, and a failure shows only when glTexture returns 0.
    if (isDeviceThread() && !view->glTexture())
        return nullptr;
    return view;
}

std::shared_ptr<UnorderedAccessView> Device::createUnorderedAccessView(const std::shared_ptr<Resource>& resource,
                                                                       const UnorderedAccessViewDesc* desc) {
    if (!resource)
        return nullptr;
    auto view = newView<UnorderedAccessView>(resource, desc);
    UnorderedAccessViewDesc& d = view->description;
    if (resource->kind() == Resource::Kind::Buffer)
        return placeBufferView(*static_cast<Buffer*>(resource.get()), eBindUnorderedAccess, view->stride, d) ? view
                                                                                                             : nullptr;
    auto* t = static_cast<Texture2D*>(resource.get());
    if (!(t->desc().bindFlags & eBindUnorderedAccess))
        return nullptr;
    if (d.format == eFormatUnknown)
        d.format = t->desc().format;
    // Storage images cannot be sRGB: write through the linear twin.
    if (d.format == eFormatR8G8B8A8UnormSrgb)
        d.format = eFormatR8G8B8A8Unorm;
    // Replaces any dimension the caller gave.
    d.dimension = ViewDimension::Texture2D;
    if (d.mipSlice >= t->desc().mipLevels)
        return nullptr;
    return view;
}

std::shared_ptr<RenderTargetView> Device::createRenderTargetView(const std::shared_ptr<Resource>& resource,
                                                                 const RenderTargetViewDesc* desc) {
    if (!fitsSubresource(resource, desc, eBindRenderTarget))
        return nullptr;
    auto view = newView<RenderTargetView>(resource, desc);
    // Resolved before the format check below, so an unspecified format is judged by the texture's
    // own.
    if (view->description.format == eFormatUnknown)
        view->description.format = static_cast<Texture2D*>(resource.get())->desc().format;
    if (glFormat(view->description.format).internalFormat == 0)
        return nullptr;
    return view;
}

std::shared_ptr<DepthStencilView> Device::createDepthStencilView(const std::shared_ptr<Resource>& resource,
                                                                 const DepthStencilViewDesc* desc) {
    if (!fitsSubresource(resource, desc, eBindDepthStencil))
        return nullptr;
    return newView<DepthStencilView>(resource, desc);
}

namespace {
GLenum glAddress(AddressMode m) {
    switch (m) {
        case AddressMode::Wrap:
            return GL_REPEAT;
        case AddressMode::Mirror:
            return GL_MIRRORED_REPEAT;
        case AddressMode::Clamp:
            return GL_CLAMP_TO_EDGE;
        case AddressMode::Border:
            return GL_CLAMP_TO_BORDER;
    }
    // Reached only by a value outside the listed modes, which then wraps.
    return GL_REPEAT;
}
}  // namespace

// Declared outside the unnamed namespace so that it keeps external linkage.
GLenum glCompare(ComparisonFunc f);

// Works on the device thread only and returns null elsewhere, because samplers have no pending
// queue.
std::shared_ptr<SamplerState> Device::createSamplerState(const SamplerDesc& desc) {
    if (!isDeviceThread())
        return nullptr;
    auto s = std::make_shared<SamplerState>();
    s->description = desc;
    glCreateSamplers(1, &s->name);
    GLenum minF = GL_LINEAR_MIPMAP_LINEAR, magF = GL_LINEAR;
    // GL folds the mip filter into the minification setting, so minF carries both choices while
    // magF has no mip part. A filter not listed keeps the trilinear defaults above.
    switch (desc.filter) {
        case Filter::MinMagMipPoint:
            minF = GL_NEAREST_MIPMAP_NEAREST;
            magF = GL_NEAREST;
            break;
        case Filter::MinMagPointMipLinear:
            minF = GL_NEAREST_MIPMAP_LINEAR;
            magF = GL_NEAREST;
            break;
        // Comparison filters sample like their plain counterparts; the difference is set through
        // the compare mode further down.
        case Filter::MinMagLinearMipPoint:
        case Filter::ComparisonMinMagLinearMipPoint:
            minF = GL_LINEAR_MIPMAP_NEAREST;
            magF = GL_LINEAR;
            break;
        case Filter::MinMagMipLinear:
        case Filter::ComparisonMinMagMipLinear:
        case Filter::Anisotropic:
            minF = GL_LINEAR_MIPMAP_LINEAR;
            magF = GL_LINEAR;
            break;
    }
    glSamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER, GLint(minF));
    glSamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER, GLint(magF));
    glSamplerParameteri(s->name, GL_TEXTURE_WRAP_S, GLint(glAddress(desc.addressU)));
    glSamplerParameteri(s->name, GL_TEXTURE_WRAP_T, GLint(glAddress(desc.addressV)));
    glSamplerParameteri(s->name, GL_TEXTURE_WRAP_R, GLint(glAddress(desc.addressW)));
    glSamplerParameterf(s->name, GL_TEXTURE_LOD_BIAS, desc.mipLodBias);
    // Keeps the range within GL's own defaults of -1000 to 1000, so a very large maxLod simply
    // means no limit.
    glSamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, std::max(desc.minLod, -1000.0f));
    glSamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, std::min(desc.maxLod, 1000.0f));
    glSamplerParameterfv(s->name, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
    // GL rejects an anisotropy below 1.
    if (desc.filter == Filter::Anisotropic)
        glSamplerParameterf(s->name, GL_TEXTURE_MAX_ANISOTROPY, float(std::max(1u, desc.maxAnisotropy)));
    bool comparison =
        desc.filter == Filter::ComparisonMinMagLinearMipPoint || desc.filter == Filter::ComparisonMinMagMipLinear;
    glSamplerParameteri(s->name, GL_TEXTURE_COMPARE_MODE, comparison ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    glSamplerParameteri(s->name, GL_TEXTURE_COMPARE_FUNC, GLint(glCompare(desc.comparison)));
    // Drops an error raised by the calls above, so the check in ShaderResourceView::glTexture does
    // not take it for a failed view.
    glGetError();
    return s;
}

// Only stores the description, as do the rasterizer and depth-stencil versions, so no GL call is
// made and the thread does not matter.
std::shared_ptr<BlendState> Device::createBlendState(const BlendDesc& desc) {
    auto s = std::make_shared<BlendState>();
    s->description = desc;
    return s;
}

std::shared_ptr<RasterizerState> Device::createRasterizerState(const RasterizerDesc& desc) {
    auto s = std::make_shared<RasterizerState>();
    s->description = desc;
    return s;
}

std::shared_ptr<DepthStencilState> Device::createDepthStencilState(const DepthStencilDesc& desc) {
    auto s = std::make_shared<DepthStencilState>();
    s->description = desc;
    return s;
}

// On the device thread the source is compiled at once and a failure returns null. On other threads
// the stage is returned uncompiled, and callers learn of a failure when glShader gives 0.
std::shared_ptr<ShaderStage> Device::createShader(const CompiledStage& code) {
    if (code.glsl.empty())
        return nullptr;
    static std::atomic<uint64_t> serials{0};
    auto s = std::make_shared<ShaderStage>();
    s->code = code;
    s->owner = this;
    // Ids start at 1 and are not reused within a run, unlike GL names, so an id given to
    // forgetProgram cannot match a later shader.
    s->id = ++serials;
    if (isDeviceThread() && !s->glShader())
        return nullptr;
    return s;
}

// Pairs the vertex elements with the shader's reflected inputs by semantic name and index. It
// makes no GL calls, and each null return leaves the reason in error.
std::shared_ptr<InputLayout> Device::createInputLayout(const std::vector<InputElementDesc>& elements,
                                                       const CompiledStage& vertexCode, std::string& error) {
    if (vertexCode.stage != Stage::Vertex) {
        error = "input layouts need vertex shader code";
        return nullptr;
    }
    auto layout = std::make_shared<InputLayout>();
    layout->owner = this;
    std::map<uint32_t, uint32_t> slotOffsets;
    for (const InputElementDesc& e : elements) {
        uint32_t bytes = formatBytes(e.format);
        if (bytes == 0 || glFormat(e.format).components == 0) {
            error = "unsupported vertex format for semantic " + e.semanticName;
            return nullptr;
        }
        if (e.inputSlot >= 16) {
            error = "input slot out of range";
            return nullptr;
        }
        uint32_t& running = slotOffsets[e.inputSlot];
        // Appended elements follow the previous one in the same slot: 12 bytes then 8 give offsets
        // 0 and 12, and the next lands at 20. An explicit offset of 32 for 4 bytes moves the
        // running position to 36.
        uint32_t offset = e.alignedByteOffset == kAppendAlignedElement ? running : e.alignedByteOffset;
        // Advanced before matching, so elements the shader does not read still take up their
        // space.
        running = offset + bytes;
        std::string name;
        uint32_t dummy = 0;
        HlslCompiler::splitSemantic(e.semanticName, name, dummy);
        for (const ReflectedInput& in : vertexCode.reflection.inputs) {
            if (in.semanticName == name && in.semanticIndex == e.semanticIndex) {
                // Elements without a matching input are left out quietly. Per-instance rates are
                // raised to at least 1, because a divisor of 0 means per vertex in GL.
                layout->attrs.push_back({in.location, e.format, e.inputSlot, offset, e.perInstance,
                                         e.perInstance ? std::max(1u, e.instanceDataStepRate) : 0});
                break;
            }
        }
    }
    // Every shader input needs an element, though not the reverse. An input without one would read
    // a constant attribute value in place of vertex data.
    for (const ReflectedInput& in : vertexCode.reflection.inputs) {
        bool found = false;
        for (auto& a : layout->attrs)
            found = found || a.location == in.location;
        if (!found) {
            error = "the layout gives no element for input " + in.semanticName + std::to_string(in.semanticIndex);
            return nullptr;
        }
    }
    return layout;
}

}  // namespace gpu
