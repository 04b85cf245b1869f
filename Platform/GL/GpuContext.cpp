// Records pipeline bindings in a shared State object and turns them into OpenGL calls when a draw
// or dispatch needs them. The setters store references only; prepareDraw then links or looks up
// the program, binds each stage's resources, and for draws brings the framebuffer, fixed-function
// state and vertex array up to date before the GL draw call is issued. Dispatches take the same
// path with the vertex shader set aside. Clears, presents and uploads change GL state directly,
// relying on the next draw to reapply what it needs. Mapping works on CPU-side shadow copies that
// unmap uploads, and the swap chain blits its back buffer to the window.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "Platform/GL/GlFormat.h"
#include "Platform/GL/GpuDevice.h"

namespace gpu {

// The return after the switch catches a value outside the enumerators, for which the comparison
// always passes.
GLenum glCompare(ComparisonFunc f) {
    switch (f) {
        case ComparisonFunc::Never:
            return GL_NEVER;
        case ComparisonFunc::Less:
            return GL_LESS;
        case ComparisonFunc::Equal:
            return GL_EQUAL;
        case ComparisonFunc::LessEqual:
            return GL_LEQUAL;
        case ComparisonFunc::Greater:
            return GL_GREATER;
        case ComparisonFunc::NotEqual:
            return GL_NOTEQUAL;
        case ComparisonFunc::GreaterEqual:
            return GL_GEQUAL;
        case ComparisonFunc::Always:
            return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

namespace {
// Slot limits per stage (or per context for vertex buffers and targets). Setters silently drop
// slots at or above these limits, and the binding code treats such a slot in a shader's reflection
// as unbound.
constexpr int kMaxSrv = 128, kMaxUav = 8, kMaxCb = 14, kMaxSamplers = 16, kMaxVb = 16, kMaxRt = 8;

// The two constant factors read the colour that applyRasterState passes to glBlendColor. Used as
// an alpha factor, GL_CONSTANT_COLOR yields the constant's alpha, so one table serves both the
// colour and alpha equations.
GLenum glBlend(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcColor:
            return GL_SRC_COLOR;
        case BlendFactor::InvSrcColor:
            return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::InvSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestAlpha:
            return GL_DST_ALPHA;
        case BlendFactor::InvDestAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::DestColor:
            return GL_DST_COLOR;
        case BlendFactor::InvDestColor:
            return GL_ONE_MINUS_DST_COLOR;
        case BlendFactor::SrcAlphaSat:
            return GL_SRC_ALPHA_SATURATE;
        case BlendFactor::BlendFactor:
            return GL_CONSTANT_COLOR;
        case BlendFactor::InvBlendFactor:
            return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

// Subtract is source minus destination and RevSubtract is destination minus source. Min and Max
// ignore the blend factors in GL.
GLenum glBlendOp(BlendOp op) {
    switch (op) {
        case BlendOp::Add:
            return GL_FUNC_ADD;
        case BlendOp::Subtract:
            return GL_FUNC_SUBTRACT;
        case BlendOp::RevSubtract:
            return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOp::Min:
            return GL_MIN;
        case BlendOp::Max:
            return GL_MAX;
    }
    return GL_FUNC_ADD;
}

// The naming is opposite in GL: the saturating forms map to plain GL_INCR and GL_DECR, the
// wrapping ones to the _WRAP names. With 8 stencil bits, IncrSat leaves 255 at 255, while Incr
// turns it into 0.
GLenum glStencil(StencilOp op) {
    switch (op) {
        case StencilOp::Keep:
            return GL_KEEP;
        case StencilOp::Zero:
            return GL_ZERO;
        case StencilOp::Replace:
            return GL_REPLACE;
        case StencilOp::IncrSat:
            return GL_INCR;
        case StencilOp::DecrSat:
            return GL_DECR;
        case StencilOp::Invert:
            return GL_INVERT;
        case StencilOp::Incr:
            return GL_INCR_WRAP;
        case StencilOp::Decr:
            return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

// TriangleList has no case of its own: it and any other value not listed fall to the default.
GLenum glTopology(Topology t) {
    switch (t) {
        case Topology::PointList:
            return GL_POINTS;
        case Topology::LineList:
            return GL_LINES;
        case Topology::LineStrip:
            return GL_LINE_STRIP;
        case Topology::TriangleStrip:
            return GL_TRIANGLE_STRIP;
        default:
            return GL_TRIANGLES;
    }
}

// The format the texture is really stored in, which can differ from the one in its description.
// Views compare against this one to decide whether they need a texture view, and transfers use it
// to pick the GL format and type.
GpuFormat storageOf(const Texture2D* t) {
    return storageFormatOf(t->desc());
}

// A single-layer, single-level view of the texture in another format.
unsigned makeView(Texture2D* t, GpuFormat format, uint32_t mip, uint32_t layer) {
    // glTextureView needs a name that has no target yet, so it must come from glGenTextures;
    // glCreateTextures would already have given it one.
    unsigned view = 0;
    glGenTextures(1, &view);
    glTextureView(view, GL_TEXTURE_2D, t->glName(), glFormat(format).internalFormat, mip, 1, layer, 1);
    // On failure the result is 0. Callers keep the result in the view's viewName and test it for
    // zero, so a failed view is tried again at its next use.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &view);
        return 0;
    }
    return view;
}
}  // namespace

// A texture level (or layer) at an attachment point, kept alive while it is
// there, so that its name cannot be reused under it. (Outside the anonymous
// namespace: Context::State holds it.)
struct FramebufferAttachment {
    // A name of 0 means nothing is attached, which is also how a default-constructed value asks
    // reattach to detach the point.
    GLuint name = 0;
    GLint level = 0, layer = 0;
    bool layered = false;
    // Pins whatever owns the GL name. It takes no part in sameAs, so when two holders describe the
    // same attachment, the one stored first stays.
    std::shared_ptr<const void> keep;
    bool sameAs(const FramebufferAttachment& o) const {
        return name == o.name && level == o.level && layer == o.layer && layered == o.layered;
    }
};

// All that the setters record between draws, plus the GL objects and caches the context owns. The
// bindings are shared pointers, so an object stays alive while bound even if its creator lets go
// of it.
struct Context::State {
    std::shared_ptr<ShaderStage> shaders[kStageCount];
    std::shared_ptr<InputLayout> layout;
    std::shared_ptr<ShaderResourceView> srvs[kStageCount][kMaxSrv];
    std::shared_ptr<UnorderedAccessView> uavs[kStageCount][kMaxUav];
    std::shared_ptr<Buffer> cbs[kStageCount][kMaxCb];
    std::shared_ptr<SamplerState> samplers[kStageCount][kMaxSamplers];
    struct VertexBinding {
        std::shared_ptr<Buffer> buffer;
        uint32_t stride = 0, offset = 0;
    } vbs[kMaxVb];
    std::shared_ptr<Buffer> indexBuffer;
    GpuFormat indexFormat = eFormatR16Uint;
    uint32_t indexOffset = 0;
    Topology topology = Topology::TriangleList;
    std::shared_ptr<RenderTargetView> rtvs[kMaxRt];
    uint32_t rtvCount = 0;
    std::shared_ptr<DepthStencilView> dsv;
    // Set by setRenderTargets and cleared once bindFramebuffer has reconciled the attachments. It
    // starts true so that the first draw sets them up.
    bool framebufferDirty = true;
    // What the framebuffer holds at each attachment point: the same
    // attachment is left in place, as a software rasterizer ends its pass at
    // every change of its targets, even to the same ones again.
    FramebufferAttachment attachedColor[kMaxRt], attachedDepth, attachedDepthStencil;
    // The last list given to glNamedFramebufferDrawBuffers. Its zeroes equal GL_NONE, so a first
    // pass without colour targets would look unchanged; drawBuffersSet forces the call then, since
    // a new framebuffer draws to colour attachment 0 by default.
    GLenum drawBuffers[kMaxRt] = {};
    bool drawBuffersSet = false;
    Viewport viewport;
    Rect scissor;
    std::shared_ptr<BlendState> blend;
    float blendFactor[4] = {1, 1, 1, 1};
    std::shared_ptr<DepthStencilState> depth;
    uint32_t stencilRef = 0;
    std::shared_ptr<RasterizerState> raster;
    // Descriptions used while no state object of that kind is bound.
    BlendDesc defaultBlend;
    DepthStencilDesc defaultDepth;
    RasterizerDesc defaultRaster;
    GLuint fbo = 0, emptyFbo = 0, emptyVao = 0, clearFbo = 0;
    // Linked programs keyed by the serials of their stages, with 0 for an absent stage. A value of
    // 0 records a combination that failed to link, so it is not tried again at every draw.
    std::map<std::array<uint64_t, kStageCount>, GLuint> programs;
    // Uniform locations keyed by program name, -1 included. An entry must go when its program is
    // deleted, because GL may hand the same name to another program.
    std::map<GLuint, GLint> baseVertexLocations;
    int32_t baseVertex = 0;  // of the draw being prepared
    // Keys of messages already logged, so a mismatch that recurs at every draw is reported once.
    std::set<std::string> reported;
    // Whether the draw being prepared has a pixel stage that declares a writable resource.
    // bindStorage sets it, and the draw calls read it to decide on a barrier.
    bool pixelUavs = false;
    // The software rasterizer runs a dispatch to its end before the call
    // returns, in the CPU's own memory: later commands see its writes
    // without a barrier, and its barrier would drain every queued draw.
    bool computeDoneOnReturn = false;
};

// A GL context must be current here, as all four objects are created at once. They are made with
// glCreate* so that the named-object calls can use them without a first bind.
Context::Context(Device* device) : state(std::make_unique<State>()), device(device) {
    glCreateFramebuffers(1, &state->fbo);
    glCreateFramebuffers(1, &state->emptyFbo);
    glCreateFramebuffers(1, &state->clearFbo);
    glCreateVertexArrays(1, &state->emptyVao);
    // Chosen by renderer name. A null device leaves the flag false, which keeps the barrier after
    // each dispatch.
    state->computeDoneOnReturn = device && device->rendererName().find("llvmpipe") != std::string::npos;
}

Context::~Context() {
    // Failed combinations are stored as 0 and have nothing to delete.
    for (auto& [key, program] : state->programs)
        if (program)
            glDeleteProgram(program);
    glDeleteFramebuffers(1, &state->fbo);
    glDeleteFramebuffers(1, &state->emptyFbo);
    glDeleteFramebuffers(1, &state->clearFbo);
    glDeleteVertexArrays(1, &state->emptyVao);
}

// Drops each program that was linked with the given stage serial. With keys (5,0,7,0) and
// (5,0,9,0), forgetting 7 removes the first only, and forgetting 5 removes both. Since 0 marks an
// absent stage in the keys, it must not be passed as a serial.
void Context::forgetProgram(uint64_t stage) {
    for (auto it = state->programs.begin(); it != state->programs.end();) {
        if (std::find(it->first.begin(), it->first.end(), stage) != it->first.end()) {
            if (it->second) {
                // Erased before the name is released, otherwise a later program given the same
                // name would inherit this one's uniform location.
                state->baseVertexLocations.erase(it->second);
                glDeleteProgram(it->second);
            }
            // erase returns the next entry, which keeps the iterator valid while the map shrinks.
            it = state->programs.erase(it);
        } else {
            ++it;
        }
    }
}

// shared_from_this adds a reference to the caller's object, so the shader must already be owned by
// a shared_ptr. The cast is needed because that call yields a pointer of another type. Null
// unbinds the stage.
void Context::setShader(Stage stage, ShaderStage* shader) {
    state->shaders[int(stage)] = shader ? std::static_pointer_cast<ShaderStage>(shader->shared_from_this()) : nullptr;
}

void Context::setInputLayout(InputLayout* layout) {
    state->layout = layout ? layout->shared_from_this() : nullptr;
}

// A null array clears the whole range, and a null entry clears its own slot. Slots past the limit
// are ignored: start 126 with count 4 sets 126 and 127 and drops the other two. Nothing reaches GL
// until a draw or dispatch looks the slots up.
void Context::setShaderResources(Stage stage, uint32_t start, uint32_t count, ShaderResourceView* const* views) {
    for (uint32_t i = 0; i < count && start + i < kMaxSrv; ++i)
        state->srvs[int(stage)][start + i] = views && views[i] ? views[i]->shared_from_this() : nullptr;
}

// Follows the rules of setShaderResources, with 8 slots per stage. The view's element range and
// format are read when it is bound, not here.
void Context::setUnorderedAccessViews(Stage stage, uint32_t start, uint32_t count, UnorderedAccessView* const* views) {
    for (uint32_t i = 0; i < count && start + i < kMaxUav; ++i)
        state->uavs[int(stage)][start + i] = views && views[i] ? views[i]->shared_from_this() : nullptr;
}

// Same slot rules as above. Whether a buffer is large enough for the shader's block is checked in
// bindStageResources, since the shader may still change.
void Context::setConstantBuffers(Stage stage, uint32_t start, uint32_t count, Buffer* const* buffers) {
    for (uint32_t i = 0; i < count && start + i < kMaxCb; ++i)
        state->cbs[int(stage)][start + i] =
            buffers && buffers[i] ? std::static_pointer_cast<Buffer>(buffers[i]->shared_from_this()) : nullptr;
}

void Context::setSamplers(Stage stage, uint32_t start, uint32_t count, SamplerState* const* samplers) {
    for (uint32_t i = 0; i < count && start + i < kMaxSamplers; ++i)
        state->samplers[int(stage)][start + i] = samplers && samplers[i] ? samplers[i]->shared_from_this() : nullptr;
}

// The three arrays are optional and independent: a missing one gives null buffers, stride 0 or
// offset 0. The values go into the layout's vertex array at the next draw, so buffers and layout
// can be set in either order.
void Context::setVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                               const uint32_t* offsets) {
    for (uint32_t i = 0; i < count && start + i < kMaxVb; ++i) {
        auto& vb = state->vbs[start + i];
        vb.buffer = buffers && buffers[i] ? std::static_pointer_cast<Buffer>(buffers[i]->shared_from_this()) : nullptr;
        vb.stride = strides ? strides[i] : 0;
        vb.offset = offsets ? offsets[i] : 0;
    }
}

// The format and offset are stored even with a null buffer, but indexed draws return early without
// one.
void Context::setIndexBuffer(Buffer* buffer, GpuFormat format, uint32_t offset) {
    state->indexBuffer = buffer ? std::static_pointer_cast<Buffer>(buffer->shared_from_this()) : nullptr;
    state->indexFormat = format;
    state->indexOffset = offset;
}

void Context::setPrimitiveTopology(Topology topology) {
    state->topology = topology;
}

// Replaces the whole set: colour slots at or beyond count are cleared, and a count above 8 is
// clamped. Marking the framebuffer dirty only makes the next bindFramebuffer compare attachments,
// so setting the same targets again leaves them attached.
void Context::setRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) {
    state->rtvCount = std::min<uint32_t>(count, kMaxRt);
    for (uint32_t i = 0; i < kMaxRt; ++i)
        state->rtvs[i] = i < state->rtvCount && views && views[i] ? views[i]->shared_from_this() : nullptr;
    state->dsv = depth ? depth->shared_from_this() : nullptr;
    state->framebufferDirty = true;
}

// Only the first viewport is used. An empty call keeps the former one.
void Context::setViewports(uint32_t count, const Viewport* viewports) {
    if (count > 0 && viewports)
        state->viewport = viewports[0];
}

// As with viewports, the first rectangle counts and an empty call changes nothing. The rectangle
// has an effect only while the rasterizer state enables the scissor.
void Context::setScissorRects(uint32_t count, const Rect* rects) {
    if (count > 0 && rects)
        state->scissor = rects[0];
}

// Without a factor the constant becomes 1 in all four channels. The third argument is ignored.
void Context::setBlendState(BlendState* s, const float factor[4], uint32_t) {
    state->blend = s ? s->shared_from_this() : nullptr;
    for (int i = 0; i < 4; ++i)
        state->blendFactor[i] = factor ? factor[i] : 1.0f;
}

// The reference value is kept apart from the state object and serves both faces.
void Context::setDepthStencilState(DepthStencilState* s, uint32_t stencilRef) {
    state->depth = s ? s->shared_from_this() : nullptr;
    state->stencilRef = stencilRef;
}

void Context::setRasterizerState(RasterizerState* s) {
    state->raster = s ? s->shared_from_this() : nullptr;
}

// Sends the fixed-function state anew for each draw, without comparing it to what GL holds. The
// clears and present depend on this: they switch off the scissor test or open write masks and
// leave that to be set again here.
void Context::applyRasterState() {
    State& s = *state;
    const RasterizerDesc& r = s.raster ? s.raster->desc() : s.defaultRaster;
    glPolygonMode(GL_FRONT_AND_BACK, r.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL);
    if (r.cullMode == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(r.cullMode == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    // Which winding is the front face is set even when culling is off, since the two-sided stencil
    // setup also depends on it.
    glFrontFace(r.frontCounterClockwise ? GL_CCW : GL_CW);
    if (r.depthBias != 0 || r.slopeScaledDepthBias != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // The slope factor comes first and the constant bias second; the constant is counted in
        // the smallest depth steps the format can resolve.
        glPolygonOffset(r.slopeScaledDepthBias, float(r.depthBias));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // The senses are opposite: GL clips against the near and far planes unless depth clamping is
    // on, so enabling clip means disabling clamp.
    r.depthClipEnable ? glDisable(GL_DEPTH_CLAMP) : glEnable(GL_DEPTH_CLAMP);
    if (r.scissorEnable) {
        glEnable(GL_SCISSOR_TEST);
        // Edges become an origin and a size: left 10 and right 110 give x 10 and width 100. The
        // top edge is passed as y without a flip, because rows are turned over only when present
        // copies to the window.
        glScissor(s.scissor.left, s.scissor.top, s.scissor.right - s.scissor.left, s.scissor.bottom - s.scissor.top);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }

    const DepthStencilDesc& d = s.depth ? s.depth->desc() : s.defaultDepth;
    // No read-only depth views in GL: while one is bound, depth writes are off.
    bool readOnlyDepth = s.dsv && (s.dsv->desc().flags & eDsvReadOnlyDepth);
    // Depth and stencil tests need both the state and a bound depth view; without a view the
    // state's settings are ignored.
    if (d.depthEnable && s.dsv) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(glCompare(d.depthFunc));
        glDepthMask(d.depthWrite && !readOnlyDepth ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    if (d.stencilEnable && s.dsv) {
        glEnable(GL_STENCIL_TEST);
        glStencilFuncSeparate(GL_FRONT, glCompare(d.frontFace.func), GLint(s.stencilRef), d.stencilReadMask);
        glStencilFuncSeparate(GL_BACK, glCompare(d.backFace.func), GLint(s.stencilRef), d.stencilReadMask);
        // The argument order is stencil fail, depth fail, then both pass.
        glStencilOpSeparate(GL_FRONT, glStencil(d.frontFace.failOp), glStencil(d.frontFace.depthFailOp),
                            glStencil(d.frontFace.passOp));
        glStencilOpSeparate(GL_BACK, glStencil(d.backFace.failOp), glStencil(d.backFace.depthFailOp),
                            glStencil(d.backFace.passOp));
        glStencilMask(d.stencilWriteMask);
    } else {
        glDisable(GL_STENCIL_TEST);
    }

    const BlendDesc& b = s.blend ? s.blend->desc() : s.defaultBlend;
    b.alphaToCoverage ? glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE) : glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    for (GLuint i = 0; i < kMaxRt; ++i) {
        // Without independent blending, entry 0 applies to all eight targets, its write mask
        // included.
        const RenderTargetBlendDesc& t = b.renderTarget[b.independentBlend ? i : 0];
        if (t.blendEnable) {
            glEnablei(GL_BLEND, i);
            glBlendFuncSeparatei(i, glBlend(t.srcBlend), glBlend(t.destBlend), glBlend(t.srcBlendAlpha),
                                 glBlend(t.destBlendAlpha));
            glBlendEquationSeparatei(i, glBlendOp(t.blendOp), glBlendOp(t.blendOpAlpha));
        } else {
            glDisablei(GL_BLEND, i);
        }
        // Bits 0 to 3 of the mask are red, green, blue and alpha: 7 writes colour and keeps the
        // stored alpha, 8 writes alpha alone.
        glColorMaski(i, t.writeMask & 1, (t.writeMask >> 1) & 1, (t.writeMask >> 2) & 1, (t.writeMask >> 3) & 1);
    }
    glBlendColor(s.blendFactor[0], s.blendFactor[1], s.blendFactor[2], s.blendFactor[3]);
    glViewportIndexedf(0, s.viewport.topLeftX, s.viewport.topLeftY, s.viewport.width, s.viewport.height);
    glDepthRangeIndexed(0, s.viewport.minDepth, s.viewport.maxDepth);
}

namespace {
// The texture, level and layer a colour view attaches (a view of another
// format is a texture view made on first use).
FramebufferAttachment colorAttachment(const std::shared_ptr<RenderTargetView>& rtv, unsigned& viewName) {
    FramebufferAttachment a;
    auto* t = static_cast<Texture2D*>(rtv->resource().get());
    const RenderTargetViewDesc& d = rtv->desc();
    // The comparison is between GL internal formats, so two engine formats that map to the same
    // one need no texture view.
    if (glFormat(d.format).internalFormat != glFormat(storageOf(t)).internalFormat) {
        if (!viewName)
            viewName = makeView(t, d.format, d.mipSlice, d.arraySlice);
        a.name = viewName;
        // The texture view holds just the wanted level and layer, so it is attached whole, at
        // level 0; layered selects the call without a layer argument.
        a.layered = true;
    } else {
        a.name = t->glName();
        a.level = GLint(d.mipSlice);
        a.layer = GLint(d.arraySlice);
    }
    // Holds the view rather than the texture, because viewName belongs to the view.
    a.keep = rtv;
    return a;
}

// One slice, or every slice of an array (layered).
FramebufferAttachment depthAttachment(const std::shared_ptr<DepthStencilView>& dsv) {
    FramebufferAttachment a;
    auto* t = static_cast<Texture2D*>(dsv->resource().get());
    const DepthStencilViewDesc& d = dsv->desc();
    a.name = t->glName();
    a.level = GLint(d.mipSlice);
    // An arraySize other than 1 on an array texture attaches all its slices, and the view's first
    // slice is then not used. With arraySize 1, or a texture of one slice, the single slice named
    // by arraySlice is attached.
    a.layered = d.arraySize != 1 && t->desc().arraySize > 1;
    a.layer = a.layered ? 0 : GLint(d.arraySlice);
    a.keep = dsv->resource();
    return a;
}

// Brings one attachment point from its cached content to the wanted one, and makes no GL call when
// they match. The cache must therefore describe what the framebuffer really holds, so changes to
// the main framebuffer's attachments have to go through here.
void reattach(GLuint fbo, GLenum point, FramebufferAttachment& now, FramebufferAttachment want) {
    if (now.sameAs(want))
        return;
    if (!want.name)
        glNamedFramebufferTexture(fbo, point, 0, 0);
    else if (want.layered)
        glNamedFramebufferTexture(fbo, point, want.name, want.level);
    else
        glNamedFramebufferTextureLayer(fbo, point, want.name, want.level, want.layer);
    // Assigned after the GL call, so the last reference to the former texture can drop only once
    // its name is off this point.
    now = std::move(want);
}

// Makes the same choice as colorAttachment but attaches straight away and caches nothing. It
// serves the clear framebuffer, whose colour attachment is taken off again after the clear.
void attachColor(GLuint fbo, GLenum attachment, RenderTargetView* rtv, unsigned& viewName) {
    auto* t = static_cast<Texture2D*>(rtv->resource().get());
    const RenderTargetViewDesc& d = rtv->desc();
    if (glFormat(d.format).internalFormat != glFormat(storageOf(t)).internalFormat) {
        if (!viewName)
            viewName = makeView(t, d.format, d.mipSlice, d.arraySlice);
        glNamedFramebufferTexture(fbo, attachment, viewName, 0);
    } else {
        glNamedFramebufferTextureLayer(fbo, attachment, t->glName(), GLint(d.mipSlice), GLint(d.arraySlice));
    }
}
}  // namespace

namespace {
// One slice, or every slice of an array (layered).
void attachDepth(GLuint fbo, GLenum attachment, Texture2D* t, const DepthStencilViewDesc& d) {
    if (d.arraySize != 1 && t->desc().arraySize > 1)
        glNamedFramebufferTexture(fbo, attachment, t->glName(), GLint(d.mipSlice));
    else
        glNamedFramebufferTextureLayer(fbo, attachment, t->glName(), GLint(d.mipSlice), GLint(d.arraySlice));
}
}  // namespace

// Makes GL ready for a draw or dispatch and returns false when it must be skipped. The caller sets
// baseVertex beforehand. Compute is chosen only if no vertex shader is bound, which is why
// prepareDispatch removes it for the time of the call.
bool Context::prepareDraw() {
    State& s = *state;
    bool compute = s.shaders[int(Stage::Compute)] && !s.shaders[int(Stage::Vertex)];
    std::array<ShaderStage*, kStageCount> stages{};
    if (compute) {
        stages[3] = s.shaders[3].get();
    } else {
        // Graphics programs take stages 0 to 2 and leave the compute entry null, so a bound
        // compute shader does not enter the program key. Stage 0 is required; the other two may be
        // absent.
        for (int i = 0; i < 3; ++i)
            stages[i] = s.shaders[i].get();
        if (!stages[0])
            return false;
    }
    unsigned program = linkedProgram(stages);
    if (!program)
        return false;
    // Has to come before setBaseVertex, as glUniform1i writes to the program in use.
    glUseProgram(program);
    if (!compute)
        setBaseVertex(program);

    // Cleared before the stages are bound, because bindStorage only ever sets it; otherwise one
    // draw with writable pixel resources would put a barrier after all later ones.
    s.pixelUavs = false;
    for (int st = 0; st < kStageCount; ++st)
        if (stages[st])
            bindStageResources(st, stages[st]->compiled());
    // A dispatch needs no targets, raster state or vertex array, so these keep what the last draw
    // left.
    if (compute)
        return true;
    if (!recordsHoldLayout(stages[0]->compiled().debugName))
        return false;
    bindFramebuffer();
    applyRasterState();
    bindVertexArray();
    return true;
}

// A shader built against a longer record than its buffer holds (a shader and
// a program from different versions) would read each record's tail from the
// next one: whole quads stretched across the screen, wrong sprites.
bool Context::recordsHoldLayout(const std::string& shaderName) {
    State& s = *state;
    if (!s.layout)
        return true;
    // Checks where each attribute ends against its slot's stride. An attribute of 12 bytes at
    // offset 24 ends at byte 36: a stride of 36 holds it, a stride of 32 makes the draw be
    // refused.
    for (const InputLayout::Attribute& a : s.layout->attrs) {
        const auto& vb = s.vbs[a.slot];
        // An unbound slot passes, and so does stride 0, where all vertices read the same record
        // and there is no next one to run into.
        if (!vb.buffer || vb.stride == 0 || a.offset + formatBytes(a.format) <= vb.stride)
            continue;
        // Keyed by shader name and slot, so the message appears once while the draw is refused
        // each time.
        const std::string note = shaderName + ":slot" + std::to_string(a.slot);
        if (s.reported.insert(note).second)
            logMessage("Shader '" + shaderName + "' reads " + std::to_string(a.offset + formatBytes(a.format)) +
                       " bytes of each record of vertex slot " + std::to_string(a.slot) + "; the bound buffer has " +
                       std::to_string(vb.stride) + "-byte records. Not drawn.");
        return false;
    }
    return true;
}

// The program of these stages, linked on first use and kept (0 when linking
// failed, so a broken combination is reported once).
unsigned Context::linkedProgram(const std::array<ShaderStage*, kStageCount>& stages) {
    State& s = *state;
    std::array<uint64_t, kStageCount> key{};
    // Serials, not pointers, identify the stages, so a new shader allocated at a deleted one's
    // address is not mistaken for it.
    for (int i = 0; i < kStageCount; ++i)
        key[i] = stages[i] ? stages[i]->serial() : 0;
    auto found = s.programs.find(key);
    if (found != s.programs.end())
        return found->second;
    GLuint program = glCreateProgram();
    bool ok = true;
    for (int i = 0; i < kStageCount; ++i) {
        if (!key[i])
            continue;
        unsigned sh = stages[i]->glShader();
        // One stage without a GL shader rules out linking, but the loop goes on; deleting the
        // program below also detaches the shaders already attached.
        ok = ok && sh != 0;
        if (sh)
            glAttachShader(program, sh);
    }
    if (ok) {
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            char log[4096] = {0};
            glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
            std::string names;
            for (int i = 0; i < kStageCount; ++i)
                if (stages[i])
                    names += " " + stages[i]->compiled().debugName;
            logMessage("Linking the program of" + names + " failed: " + log);
            ok = false;
        }
    }
    if (!ok) {
        glDeleteProgram(program);
        program = 0;
    }
    // Failures are stored too, as 0, which makes prepareDraw skip this combination without linking
    // it again.
    s.programs.emplace(key, program);
    return program;
}

void Context::setBaseVertex(unsigned program) {
    State& s = *state;
    auto location = s.baseVertexLocations.find(program);
    // The location is looked up once per program. A program without the uniform stores -1, and the
    // test below then skips the upload.
    if (location == s.baseVertexLocations.end())
        location = s.baseVertexLocations.emplace(program, glGetUniformLocation(program, kBaseVertexUniform)).first;
    if (location->second >= 0)
        glUniform1i(location->second, s.baseVertex);
}

// Reflection gives each resource a slot, which indexes the recorded state, and a binding or unit,
// which is its place in GL. Entries with nothing usable bound are set to 0, so a stage does not
// see what an earlier program left there.
void Context::bindStageResources(int st, const CompiledStage& code) {
    State& s = *state;
    const StageReflection& r = code.reflection;
    for (const ReflectedConstantBuffer& cb : r.constantBuffers) {
        Buffer* b = cb.slot < kMaxCb ? s.cbs[st][cb.slot].get() : nullptr;
        // A buffer smaller than the shader's block is treated as unbound: a block of 256 bytes
        // with a 240-byte buffer binds 0, as reads past its end would be undefined.
        glBindBufferBase(GL_UNIFORM_BUFFER, cb.binding, b && b->desc().byteWidth >= cb.size ? b->glName() : 0);
    }
    // Sampled textures are skipped here, because the loop below binds them through their texture
    // and sampler pairs.
    for (const ReflectedResource& res : r.resources)
        if (res.kind != ResourceKind::Texture)
            bindStorage(st, code, res);
    // GL joins a texture and a sampler at one unit, so each pair the shader uses has its own unit.
    // The same texture slot can thus appear at several units with different samplers.
    for (const CombinedSampler& cs : r.samplers) {
        ShaderResourceView* v = cs.textureSlot < kMaxSrv ? s.srvs[st][cs.textureSlot].get() : nullptr;
        glBindTextureUnit(cs.unit, v ? v->glTexture() : 0);
        SamplerState* sampler =
            cs.samplerSlot >= 0 && cs.samplerSlot < kMaxSamplers ? s.samplers[st][cs.samplerSlot].get() : nullptr;
        // A negative sampler slot means the pair has none. Binding 0 lets the texture's own
        // sampling parameters apply.
        glBindSampler(cs.unit, sampler ? sampler->name : 0);
    }
}

// A structured buffer (read-only from a view, read-write from an
// unordered-access view) or a storage image.
void Context::bindStorage(int st, const CompiledStage& code, const ReflectedResource& res) {
    State& s = *state;
    bool readOnly = res.kind == ResourceKind::StructuredBuffer;
    Resource* target = nullptr;
    uint32_t stride = 0, first = 0, count = 0;
    UnorderedAccessView* uav = nullptr;
    if (readOnly) {
        ShaderResourceView* v = res.slot < kMaxSrv ? s.srvs[st][res.slot].get() : nullptr;
        // A texture view in a slot where the shader expects a structured buffer leaves target
        // null, so the binding is cleared below.
        if (v && v->resource()->kind() == Resource::Kind::Buffer) {
            target = v->resource().get();
            stride = v->stride;
            first = v->desc().firstElement;
            count = v->desc().numElements;
        }
    } else {
        uav = res.slot < kMaxUav ? s.uavs[st][res.slot].get() : nullptr;
        if (uav) {
            target = uav->resource().get();
            stride = uav->stride;
            first = uav->desc().firstElement;
            count = uav->desc().numElements;
        }
        // Set by the shader's declaration alone, even when no view is bound in the slot.
        if (st == int(Stage::Pixel))
            s.pixelUavs = true;
    }
    if (res.kind == ResourceKind::RWTexture) {
        bindImage(res, uav);
        return;
    }
    if (!target || target->kind() != Resource::Kind::Buffer) {
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, res.binding, 0);
        return;
    }
    // A different record size would put all records after the first at wrong offsets, so the
    // buffer is left unbound and the mismatch logged once. A reflected stride of 0 skips the
    // check.
    if (res.stride != 0 && stride != res.stride) {
        std::string note = code.debugName + ":" + res.name;
        if (s.reported.insert(note).second)
            logMessage("Shader '" + code.debugName + "' reads '" + res.name + "' with records of " +
                       std::to_string(res.stride) + " bytes; the bound buffer has " + std::to_string(stride) +
                       "-byte records. Not bound.");
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, res.binding, 0);
        return;
    }
    // The element range becomes bytes: first element 10, 100 elements and a stride of 32 give
    // offset 320 and size 3200.
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, res.binding, static_cast<Buffer*>(target)->glName(),
                      GLintptr(first) * stride, GLsizeiptr(count) * stride);
}

void Context::bindImage(const ReflectedResource& res, UnorderedAccessView* uav) {
    Resource* target = uav ? uav->resource().get() : nullptr;
    if (!target || target->kind() != Resource::Kind::Texture2D) {
        // Clears the unit. The format is still passed, because GL demands a valid one even for
        // texture 0.
        glBindImageTexture(res.binding, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
        return;
    }
    auto* t = static_cast<Texture2D*>(target);
    GpuFormat f = uav->desc().format;
    unsigned name = t->glName();
    GLint level = GLint(uav->desc().mipSlice);
    // Image units reinterpret by format, but a view whose internal format differs from the storage
    // goes through a texture view, made once and kept in the unordered-access view. It starts at
    // the wanted mip, so its level is 0.
    if (glFormat(f).internalFormat != glFormat(storageOf(t)).internalFormat) {
        if (!uav->viewName)
            uav->viewName = makeView(t, f, uav->desc().mipSlice, 0);
        name = uav->viewName;
        level = 0;
    }
    // An arrayed image exposes all layers to the shader; otherwise only layer 0 is bound.
    glBindImageTexture(res.binding, name, level, res.arrayed ? GL_TRUE : GL_FALSE, 0, GL_READ_WRITE,
                       glFormat(f).internalFormat);
}

// The targets, or a framebuffer without attachments.
void Context::bindFramebuffer() {
    State& s = *state;
    // With no attachments GL takes the raster area from the framebuffer's default size, which must
    // not be zero. It is made to reach the viewport's far edges: x 100 and width 200 give 300. The
    // main framebuffer stays untouched and dirty.
    if (s.rtvCount == 0 && !s.dsv) {
        GLint w = GLint(std::max(1.0f, s.viewport.width + s.viewport.topLeftX));
        GLint h = GLint(std::max(1.0f, s.viewport.height + s.viewport.topLeftY));
        glNamedFramebufferParameteri(s.emptyFbo, GL_FRAMEBUFFER_DEFAULT_WIDTH, w);
        glNamedFramebufferParameteri(s.emptyFbo, GL_FRAMEBUFFER_DEFAULT_HEIGHT, h);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.emptyFbo);
        return;
    }
    if (s.framebufferDirty) {
        GLenum buffers[kMaxRt];
        bool buffersChanged = false;
        for (uint32_t i = 0; i < kMaxRt; ++i) {
            GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
            const bool used = i < s.rtvCount && s.rtvs[i];
            reattach(s.fbo, attachment, s.attachedColor[i],
                     used ? colorAttachment(s.rtvs[i], s.rtvs[i]->viewName) : FramebufferAttachment{});
            // Draw buffer i always stands for attachment i, with GL_NONE in gaps, so shader output
            // i reaches target i. clearRenderTargetView relies on this when it uses a slot number
            // as draw buffer index.
            buffers[i] = used ? attachment : GL_NONE;
            buffersChanged = buffersChanged || buffers[i] != s.drawBuffers[i];
            s.drawBuffers[i] = buffers[i];
        }
        if (buffersChanged || !s.drawBuffersSet)
            glNamedFramebufferDrawBuffers(s.fbo, kMaxRt, buffers);
        s.drawBuffersSet = true;
        FramebufferAttachment depth, depthStencil;
        if (s.dsv) {
            // Only the packed depth-stencil format uses the combined point; a depth-only texture
            // there would make the framebuffer incomplete.
            const bool stencil = storageOf(static_cast<Texture2D*>(s.dsv->resource().get())) == eFormatD24UnormS8Uint;
            (stencil ? depthStencil : depth) = depthAttachment(s.dsv);
        }
        // Off before on: one texture cannot sit at both points.
        if (!depth.name)
            reattach(s.fbo, GL_DEPTH_ATTACHMENT, s.attachedDepth, {});
        if (!depthStencil.name)
            reattach(s.fbo, GL_DEPTH_STENCIL_ATTACHMENT, s.attachedDepthStencil, {});
        if (depth.name)
            reattach(s.fbo, GL_DEPTH_ATTACHMENT, s.attachedDepth, std::move(depth));
        if (depthStencil.name)
            reattach(s.fbo, GL_DEPTH_STENCIL_ATTACHMENT, s.attachedDepthStencil, std::move(depthStencil));
        s.framebufferDirty = false;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
}

// The layout's vertex array (made on first use) with the bound vertex and
// index buffers, or the empty one for vertices made from ids.
void Context::bindVertexArray() {
    State& s = *state;
    GLuint vao = s.emptyVao;
    if (s.layout) {
        InputLayout& l = *s.layout;
        // Attribute formats are fixed per layout and set once; buffers, offsets and strides are
        // set again for each draw further down.
        if (!l.vao) {
            glCreateVertexArrays(1, &l.vao);
            for (const InputLayout::Attribute& a : l.attrs) {
                GlFormat f = glFormat(a.format);
                glEnableVertexArrayAttrib(l.vao, a.location);
                if (f.integer)
                    glVertexArrayAttribIFormat(l.vao, a.location, f.components, f.attribType, a.offset);
                else
                    glVertexArrayAttribFormat(l.vao, a.location, f.components, f.attribType,
                                              f.normalized ? GL_TRUE : GL_FALSE, a.offset);
                glVertexArrayAttribBinding(l.vao, a.location, a.slot);
                // The divisor belongs to the slot, not the attribute, so attributes that share a
                // slot are expected to agree on it. 0 advances per vertex, n once every n
                // instances.
                glVertexArrayBindingDivisor(l.vao, a.slot, a.perInstance ? a.stepRate : 0);
            }
        }
        vao = l.vao;
        // Several attributes often share a slot; the set makes each slot's buffer be attached
        // once.
        std::set<uint32_t> slots;
        for (const InputLayout::Attribute& a : l.attrs)
            slots.insert(a.slot);
        for (uint32_t slot : slots) {
            auto& vb = s.vbs[slot];
            glVertexArrayVertexBuffer(vao, slot, vb.buffer ? vb.buffer->glName() : 0, GLintptr(vb.offset),
                                      GLsizei(vb.stride));
        }
    }
    // The index buffer is part of the vertex array object, so it must be set on whichever one is
    // used, the empty one included.
    glVertexArrayElementBuffer(vao, s.indexBuffer ? s.indexBuffer->glName() : 0);
    glBindVertexArray(vao);
}

void Context::draw(uint32_t vertexCount, uint32_t startVertex) {
    drawInstanced(vertexCount, 1, startVertex, 0);
}

void Context::drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex,
                            uint32_t startInstance) {
    // Reset so that the shader uniform does not keep the base vertex of an earlier indexed draw.
    state->baseVertex = 0;
    if (!prepareDraw())
        return;
    glDrawArraysInstancedBaseInstance(glTopology(state->topology), GLint(startVertex), GLsizei(vertexCount),
                                      GLsizei(instanceCount), startInstance);
    // Shader writes to buffers and images are not ordered with later commands unless a barrier
    // asks for it; draws without writable pixel resources skip the cost.
    if (state->pixelUavs)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void Context::drawInstancedIndirect(Buffer* arguments, uint32_t offset) {
    // The arguments are four 32-bit values, 16 bytes, and GL requires a 4-byte aligned offset. The
    // sum is done in 64 bits: in 32 bits an offset of 4294967280 plus 16 would wrap to 0 and pass.
    if (!arguments || offset % 4 != 0 || uint64_t(offset) + 16 > arguments->desc().byteWidth)
        return;
    state->baseVertex = 0;
    if (!prepareDraw())
        return;
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, arguments->glName());
    glDrawArraysIndirect(glTopology(state->topology), reinterpret_cast<const void*>(uintptr_t(offset)));
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (state->pixelUavs)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void Context::drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
    drawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
}

void Context::drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                                   uint32_t startInstance) {
    state->baseVertex = baseVertex;
    // The index buffer is tested first, so a draw without one binds nothing.
    if (!state->indexBuffer || !prepareDraw())
        return;
    bool wide = state->indexFormat == eFormatR32Uint;
    // GL takes a byte offset into the index buffer: buffer offset 100 and start index 6 give 112
    // with 16-bit indices and 124 with 32-bit ones. Any format other than R32Uint is read as
    // 16-bit.
    uintptr_t offset = state->indexOffset + uintptr_t(startIndex) * (wide ? 4 : 2);
    glDrawElementsInstancedBaseVertexBaseInstance(
        glTopology(state->topology), GLsizei(indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(offset), GLsizei(instanceCount), baseVertex, startInstance);
    if (state->pixelUavs)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// Draws one instance and tells GL the highest index used. The caller must ensure that no index
// exceeds lastIndex, counted before baseVertex is added; the promise is not checked.
void Context::drawIndexedRange(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex, uint32_t lastIndex) {
    state->baseVertex = baseVertex;
    if (!state->indexBuffer || !prepareDraw())
        return;
    bool wide = state->indexFormat == eFormatR32Uint;
    uintptr_t offset = state->indexOffset + uintptr_t(startIndex) * (wide ? 4 : 2);
    glDrawRangeElementsBaseVertex(glTopology(state->topology), 0, lastIndex, GLsizei(indexCount),
                                  wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset),
                                  baseVertex);
    if (state->pixelUavs)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

bool Context::prepareDispatch() {
    if (!state->shaders[int(Stage::Compute)])
        return false;
    // Compute binds through the same path; a bound vertex shader must not win.
    auto vs = state->shaders[int(Stage::Vertex)];
    // State holds one set of bindings for both pipelines, so the vertex shader is taken out just
    // for this call. The local copy keeps it alive, and it is put back whether or not preparation
    // succeeded.
    state->shaders[int(Stage::Vertex)].reset();
    const bool ok = prepareDraw();
    state->shaders[int(Stage::Vertex)] = vs;
    return ok;
}

void Context::dispatched() {
    // Later passes read what this one wrote.
    if (!state->computeDoneOnReturn)
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

void Context::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    if (!prepareDispatch())
        return;
    glDispatchCompute(x, y, z);
    dispatched();
}

void Context::dispatchIndirect(Buffer* arguments, uint32_t offset) {
    // Three 32-bit group counts, 12 bytes, with the same alignment and 64-bit range test as
    // indirect draws. prepareDispatch comes last, so bad arguments leave the bindings alone.
    if (!arguments || offset % 4 != 0 || uint64_t(offset) + 12 > arguments->desc().byteWidth ||
        !prepareDispatch())
        return;
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, arguments->glName());
    glDispatchComputeIndirect(GLintptr(offset));
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    dispatched();
}

// A view that the bound targets hold is cleared through them: a software
// rasterizer then clears each tile as it starts on it in the pass that
// follows, where clearing through a framebuffer of its own is a pass of its
// own over the whole target.
int Context::boundColorSlot(const RenderTargetView* view) const {
    const State& s = *state;
    for (uint32_t i = 0; i < s.rtvCount; ++i)
        if (s.rtvs[i].get() == view)
            return int(i);
    return -1;
}

void Context::clearRenderTargetView(RenderTargetView* view, const float color[4]) {
    if (!view)
        return;
    if (const int slot = boundColorSlot(view); slot >= 0) {
        // Brings the attachments up to date first, since the targets may have been set without a
        // draw since. A slot was found, so this takes the main framebuffer and not the empty one.
        bindFramebuffer();
        // GL clears obey the scissor and the colour write mask, so both are opened to clear the
        // whole view. The next draw sets them again.
        glDisable(GL_SCISSOR_TEST);
        glColorMaski(GLuint(slot), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearNamedFramebufferfv(state->fbo, GL_COLOR, slot, color);
        return;
    }
    // The clear framebuffer serves colour and depth in turn, so the depth points are emptied
    // before a colour view goes on.
    glNamedFramebufferTexture(state->clearFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    glNamedFramebufferTexture(state->clearFbo, GL_DEPTH_ATTACHMENT, 0, 0);
    attachColor(state->clearFbo, GL_COLOR_ATTACHMENT0, view, view->viewName);
    glNamedFramebufferDrawBuffer(state->clearFbo, GL_COLOR_ATTACHMENT0);
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(state->clearFbo, GL_COLOR, 0, color);
    // Detached so that the framebuffer does not hold on to the texture after the clear.
    glNamedFramebufferTexture(state->clearFbo, GL_COLOR_ATTACHMENT0, 0, 0);
}

void Context::clearDepthStencilView(DepthStencilView* view, uint32_t flags, float depthValue, uint8_t stencil) {
    if (!view)
        return;
    auto* t = static_cast<Texture2D*>(view->resource().get());
    bool hasStencil = storageOf(t) == eFormatD24UnormS8Uint;
    // A read-only depth view is cleared through the clear framebuffer even while it is bound.
    const bool bound = state->dsv.get() == view && !(view->desc().flags & eDsvReadOnlyDepth);
    GLuint fbo = state->clearFbo;
    if (bound) {
        bindFramebuffer();
        fbo = state->fbo;
    } else {
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, 0, 0);
        attachDepth(fbo, hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, t, view->desc());
        glNamedFramebufferDrawBuffer(fbo, GL_NONE);
    }
    glDisable(GL_SCISSOR_TEST);
    // The clear obeys these masks, and draws may have left depth writes off or some stencil bits
    // protected.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // Both parts are cleared in one call when both are asked for. If the format has no stencil,
    // the stencil flag is ignored and a depth request still runs.
    if ((flags & eClearDepth) && (flags & eClearStencil) && hasStencil)
        glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depthValue, stencil);
    else if (flags & eClearDepth)
        glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depthValue);
    else if ((flags & eClearStencil) && hasStencil) {
        GLint st = stencil;
        glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &st);
    }
    if (!bound)
        glNamedFramebufferTexture(fbo, hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, 0, 0);
}

void Context::clearUnorderedAccessViewFloat(UnorderedAccessView* view, const float values[4]) {
    if (!view)
        return;
    // A buffer is filled whole with values[0], repeated every 4 bytes; a texture gets all four
    // values in all layers of the view's mip level.
    Resource* r = view->resource().get();
    if (r->kind() == Resource::Kind::Buffer)
        glClearNamedBufferData(static_cast<Buffer*>(r)->glName(), GL_R32F, GL_RED, GL_FLOAT, values);
    else
        glClearTexImage(static_cast<Texture2D*>(r)->glName(), GLint(view->desc().mipSlice), GL_RGBA, GL_FLOAT, values);
}

// Hands out a CPU-side copy instead of GL memory; writes reach the GPU when unmap uploads it. The
// pointer lasts until the resource is mapped again, which may reallocate the copy.
bool Context::map(Resource* resource, uint32_t subresource, MapType type, MappedSubresource& out) {
    if (!resource)
        return false;
    if (resource->kind() == Resource::Kind::Buffer) {
        auto* b = static_cast<Buffer*>(resource);
        const BufferDesc& d = b->desc();
        bool write = type != MapType::Read;
        // The CPU access flags given at creation must allow the direction. ReadWrite counts as a
        // write here, so only the write flag is tested for it.
        if (write && !(d.cpuAccessFlags & eCpuAccessWrite))
            return false;
        if (!write && !(d.cpuAccessFlags & eCpuAccessRead))
            return false;
        b->mapShadow.resize(d.byteWidth);
        // unmap uploads the whole copy, so any mode that keeps existing contents must fetch them
        // first; otherwise bytes the caller leaves alone would overwrite good data. WriteDiscard
        // skips this read and its wait for the GPU.
        if (type == MapType::Read || type == MapType::ReadWrite || type == MapType::WriteNoOverwrite)
            glGetNamedBufferSubData(b->glName(), 0, d.byteWidth, b->mapShadow.data());
        b->mapType = type;
        out.data = b->mapShadow.data();
        out.rowPitch = d.byteWidth;
        out.depthPitch = d.byteWidth;
        return true;
    }
    auto* t = static_cast<Texture2D*>(resource);
    const Texture2DDesc& d = t->desc();
    if (!d.cpuAccessFlags || subresource >= d.mipLevels * d.arraySize)
        return false;
    // Subresources count mips first, then slices: with 4 mips, index 6 is mip 2 of slice 1.
    uint32_t mip = subresource % d.mipLevels, slice = subresource / d.mipLevels;
    uint32_t w = std::max(1u, d.width >> mip), h = std::max(1u, d.height >> mip);
    std::vector<uint8_t> bytes;
    if (type != MapType::WriteDiscard)
        readTexture(t, mip, slice, bytes);
    // Gives the copy its full size where nothing was read, as with WriteDiscard; after a
    // successful read the size is already right.
    bytes.resize(levelBytes(d.format, w, h));
    t->mapShadow = std::move(bytes);
    t->mappedSubresource = subresource;
    t->mapType = type;
    out.data = t->mapShadow.data();
    out.rowPitch = rowPitch(d.format, w);
    out.depthPitch = uint32_t(t->mapShadow.size());
    return true;
}

void Context::unmap(Resource* resource, uint32_t subresource) {
    if (!resource)
        return;
    if (resource->kind() == Resource::Kind::Buffer) {
        auto* b = static_cast<Buffer*>(resource);
        // The copy is uploaded in full for all modes but Read, however little of it the caller
        // changed.
        if (b->mapType != MapType::Read && !b->mapShadow.empty())
            glNamedBufferSubData(b->glName(), 0, GLsizeiptr(b->mapShadow.size()), b->mapShadow.data());
        return;
    }
    auto* t = static_cast<Texture2D*>(resource);
    // The index must be the one given to map, or nothing is uploaded. A pitch of 0 marks the rows
    // as tightly packed, which is how map laid them out.
    if (t->mapType != MapType::Read && !t->mapShadow.empty() && t->mappedSubresource == subresource)
        updateSubresource(t, subresource, nullptr, t->mapShadow.data(), 0, 0);
}

void Context::updateSubresource(Resource* resource, uint32_t subresource, const Box* box, const void* data,
                                uint32_t srcRowPitch, uint32_t) {
    if (!resource || !data)
        return;
    if (resource->kind() == Resource::Kind::Buffer) {
        auto* b = static_cast<Buffer*>(resource);
        // For buffers, left and right of the box are byte offsets and data points at the byte
        // meant for left. Empty or overlong ranges are ignored.
        uint32_t left = box ? box->left : 0, right = box ? box->right : b->desc().byteWidth;
        if (left >= right || right > b->desc().byteWidth)
            return;
        glNamedBufferSubData(b->glName(), left, right - left, data);
        return;
    }
    auto* t = static_cast<Texture2D*>(resource);
    const Texture2DDesc& d = t->desc();
    if (subresource >= d.mipLevels * d.arraySize)
        return;
    uint32_t mip = subresource % d.mipLevels, slice = subresource / d.mipLevels;
    uint32_t w = std::max(1u, d.width >> mip), h = std::max(1u, d.height >> mip);
    Box b = box ? *box : Box{0, 0, 0, w, h, 1};
    // A box with no area or one that leaves the mip level is dropped whole, not clipped.
    if (b.right > w || b.bottom > h || b.left >= b.right || b.top >= b.bottom)
        return;
    GlFormat f = glFormat(storageOf(t));
    // GL assumes rows padded to 4 bytes by default, which would shear tightly packed rows such as
    // 3 texels of one byte each.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (isBlockCompressed(d.format)) {
        uint32_t bytes = levelBytes(d.format, b.right - b.left, b.bottom - b.top);
        glCompressedTextureSubImage3D(t->glName(), GLint(mip), GLint(b.left), GLint(b.top), GLint(slice),
                                      GLsizei(b.right - b.left), GLsizei(b.bottom - b.top), 1, f.internalFormat,
                                      GLsizei(bytes), data);
        return;
    }
    uint32_t texel = formatBytes(d.format);
    // GL wants the pitch in texels: 1024 bytes at 4 bytes per texel become 256. 0 means rows as
    // wide as the box.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, srcRowPitch && texel ? GLint(srcRowPitch / texel) : 0);
    glTextureSubImage3D(t->glName(), GLint(mip), GLint(b.left), GLint(b.top), GLint(slice), GLsizei(b.right - b.left),
                        GLsizei(b.bottom - b.top), 1, f.format, f.type, data);
    // Put back to 0, since uploads elsewhere would otherwise pick up this row length.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Copies what both resources have in common: the smaller byte size for buffers, the lower mip and
// slice counts for textures. Resources of different kinds are ignored.
void Context::copyResource(Resource* dst, Resource* src) {
    if (!dst || !src || dst->kind() != src->kind())
        return;
    if (dst->kind() == Resource::Kind::Buffer) {
        auto* a = static_cast<Buffer*>(dst);
        auto* b = static_cast<Buffer*>(src);
        glCopyNamedBufferSubData(b->glName(), a->glName(), 0, 0, std::min(a->desc().byteWidth, b->desc().byteWidth));
        return;
    }
    auto* a = static_cast<Texture2D*>(dst);
    auto* b = static_cast<Texture2D*>(src);
    uint32_t mips = std::min(a->desc().mipLevels, b->desc().mipLevels);
    for (uint32_t m = 0; m < mips; ++m) {
        uint32_t w = std::max(1u, b->desc().width >> m), h = std::max(1u, b->desc().height >> m);
        // A raw copy of texel data without format conversion, taking the extent of each level from
        // the source. Slices are the depth of the copied region.
        glCopyImageSubData(b->glName(), GL_TEXTURE_2D_ARRAY, GLint(m), 0, 0, 0, a->glName(), GL_TEXTURE_2D_ARRAY,
                           GLint(m), 0, 0, 0, GLsizei(w), GLsizei(h),
                           GLsizei(std::min(a->desc().arraySize, b->desc().arraySize)));
    }
}

void Context::copySubresourceRegion(Resource* dst, uint32_t dstSub, uint32_t dstX, uint32_t dstY, Resource* src,
                                    uint32_t srcSub, const Box* box) {
    if (!dst || !src || dst->kind() != Resource::Kind::Texture2D || src->kind() != Resource::Kind::Texture2D)
        return;
    auto* a = static_cast<Texture2D*>(dst);
    auto* b = static_cast<Texture2D*>(src);
    // Each index is split with its own texture's mip count, so the same number can name different
    // mips in source and destination.
    uint32_t sm = srcSub % b->desc().mipLevels, ss = srcSub / b->desc().mipLevels;
    uint32_t dm = dstSub % a->desc().mipLevels, ds = dstSub / a->desc().mipLevels;
    uint32_t w = std::max(1u, b->desc().width >> sm), h = std::max(1u, b->desc().height >> sm);
    // Without a box the whole source level is copied. Right and bottom are exclusive, so the
    // extent is their distance from left and top.
    Box bx = box ? *box : Box{0, 0, 0, w, h, 1};
    glCopyImageSubData(b->glName(), GL_TEXTURE_2D_ARRAY, GLint(sm), GLint(bx.left), GLint(bx.top), GLint(ss),
                       a->glName(), GL_TEXTURE_2D_ARRAY, GLint(dm), GLint(dstX), GLint(dstY), GLint(ds),
                       GLsizei(bx.right - bx.left), GLsizei(bx.bottom - bx.top), 1);
}

void Context::generateMips(ShaderResourceView* view) {
    // Rebuilds the chain of the whole texture, not just the levels the view covers.
    if (view && view->resource()->kind() == Resource::Kind::Texture2D)
        glGenerateTextureMipmap(static_cast<Texture2D*>(view->resource().get())->glName());
}

// Reads one level of one slice, tightly packed, and resizes out to fit. It waits for the GPU to
// finish pending writes to the texture. On a bad index out is left as it was.
bool Context::readTexture(Texture2D* t, uint32_t mip, uint32_t slice, std::vector<uint8_t>& out) {
    if (!t || mip >= t->desc().mipLevels || slice >= t->desc().arraySize)
        return false;
    const Texture2DDesc& d = t->desc();
    uint32_t w = std::max(1u, d.width >> mip), h = std::max(1u, d.height >> mip);
    out.resize(levelBytes(d.format, w, h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (isBlockCompressed(d.format)) {
        glGetCompressedTextureSubImage(t->glName(), GLint(mip), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1,
                                       GLsizei(out.size()), out.data());
    } else {
        GlFormat f = glFormat(storageOf(t));
        glGetTextureSubImage(t->glName(), GLint(mip), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1, f.format, f.type,
                             GLsizei(out.size()), out.data());
    }
    return glGetError() == GL_NO_ERROR;
}

bool Context::readBuffer(Buffer* b, uint32_t offset, uint32_t size, void* out) {
    // Added in 64 bits, so a large offset plus size cannot wrap around and pass the test.
    if (!b || uint64_t(offset) + size > b->desc().byteWidth)
        return false;
    glGetNamedBufferSubData(b->glName(), offset, size, out);
    return glGetError() == GL_NO_ERROR;
}

void Context::flush() {
    glFlush();
}
void Context::finish() {
    glFinish();
}

// No back buffer exists until resizeBuffers has succeeded, and present does nothing before that.
SwapChain::SwapChain(Device* device) : device(device) {
    glCreateFramebuffers(1, &readFramebuffer);
}

bool SwapChain::resizeBuffers(uint32_t width, uint32_t height) {
    Texture2DDesc d;
    // A size of 0, as a minimized window may report, becomes 1, since a texture needs at least one
    // texel.
    d.width = std::max(1u, width);
    d.height = std::max(1u, height);
    d.format = eFormatR8G8B8A8UnormSrgb;
    d.bindFlags = eBindRenderTarget | eBindShaderResource | eBindUnorderedAccess;
    // Assigning replaces the former back buffer; views made on it do not follow to the new one and
    // have to be created again.
    backBuffer = device->createTexture2D(d, nullptr);
    return backBuffer != nullptr;
}

void SwapChain::present(uint32_t) {
    if (!backBuffer)
        return;
    if (device->swapWindow) {
        uint32_t w = backBuffer->desc().width, h = backBuffer->desc().height;
        // Attached at each present, because resizeBuffers may have put another texture in place.
        glNamedFramebufferTextureLayer(readFramebuffer, GL_COLOR_ATTACHMENT0, backBuffer->glName(), 0, 0);
        glNamedFramebufferReadBuffer(readFramebuffer, GL_COLOR_ATTACHMENT0);
        glDisable(GL_SCISSOR_TEST);
        // The bytes are already sRGB-encoded: copy them as they are, flipped to
        // the window's bottom-up rows.
        glDisable(GL_FRAMEBUFFER_SRGB);
        // A blit obeys the colour write mask: a frame whose last pass wrote
        // depth only would otherwise present nothing.
        GLboolean mask[4];
        glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The destination's y runs from h down to 0, which does the flip: source row 0 lands at
        // the window's top. Source and destination have the same size, so nothing is scaled.
        glBlitNamedFramebuffer(readFramebuffer, 0, 0, 0, GLint(w), GLint(h), 0, GLint(h), GLint(w), 0,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glColorMaski(0, mask[0], mask[1], mask[2], mask[3]);
        // On again for the draws of the next frame, which need it to encode when they write to
        // sRGB targets.
        glEnable(GL_FRAMEBUFFER_SRGB);
        device->swapWindow();
    } else {
        // With no window to swap, a flush still sends the frame's commands on their way.
        glFlush();
    }
    device->flushPendingCreation();
}

}  // namespace gpu
