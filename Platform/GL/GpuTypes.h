/*
 * Value types that describe buffers, textures, views, samplers, pipeline state and input layouts
 * without any GL type or GL call in them. Code fills a description and hands it to the device
 * layer; the member initialisers give each field a starting value, so a caller sets just what
 * differs. Sets of bits are unscoped enums, because they are combined with | into plain uint32_t
 * fields, while choices that exclude each other are scoped one-byte enums. The format helpers
 * supply the sizes needed to lay out pixel data.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Plain descriptions of the device layer: the shapes the engine's drawing code
// was written against (usages, bind flags, views, states), carried out on
// OpenGL 4.5 core. Format numbers are those of the DXGI list so that data files
// and engine code can keep using them as numbers.
namespace gpu {

// The gaps are formats without an entry here. A number read from a data file may fall into one,
// and the fixed uint32_t base keeps such a value representable, so code that switches over a
// format needs a path for unnamed values.
enum GpuFormat : uint32_t {
    eFormatUnknown = 0,
    eFormatR32G32B32A32Float = 2,
    eFormatR32G32B32A32Uint = 3,
    eFormatR32G32B32A32Sint = 4,
    eFormatR32G32B32Float = 6,
    eFormatR32G32B32Uint = 7,
    eFormatR32G32B32Sint = 8,
    eFormatR16G16B16A16Float = 10,
    eFormatR16G16B16A16Unorm = 11,
    eFormatR32G32Float = 16,
    eFormatR32G32Uint = 17,
    eFormatR32G32Sint = 18,
    eFormatR10G10B10A2Unorm = 24,
    eFormatR11G11B10Float = 26,
    // A typeless format fixes the size and layout of a texel but not its meaning, which a view's
    // own format supplies: R32Typeless storage can be written as D32Float and sampled as R32Float.
    eFormatR8G8B8A8Typeless = 27,
    eFormatR8G8B8A8Unorm = 28,
    eFormatR8G8B8A8UnormSrgb = 29,
    eFormatR8G8B8A8Uint = 30,
    eFormatR16G16Float = 34,
    eFormatR32Typeless = 39,
    eFormatD32Float = 40,
    eFormatR32Float = 41,
    eFormatR32Uint = 42,
    eFormatR32Sint = 43,
    eFormatR24G8Typeless = 44,
    eFormatD24UnormS8Uint = 45,
    eFormatR24UnormX8Typeless = 46,
    eFormatR8G8Unorm = 49,
    eFormatR16Float = 54,
    eFormatR16Unorm = 56,
    eFormatR16Uint = 57,
    eFormatR8Unorm = 61,
    // BC formats store 4x4 texel blocks, 8 bytes each for BC1 and 16 for BC2, BC3 and BC7. A BC1
    // level 10 texels wide has 3 blocks per row, which is 24 bytes.
    eFormatBC1Unorm = 71,
    eFormatBC1UnormSrgb = 72,
    eFormatBC2Unorm = 74,
    eFormatBC2UnormSrgb = 75,
    eFormatBC3Unorm = 77,
    eFormatBC3UnormSrgb = 78,
    eFormatB8G8R8A8Unorm = 87,
    eFormatB8G8R8X8Unorm = 88,
    eFormatB8G8R8A8UnormSrgb = 91,
    eFormatB8G8R8X8UnormSrgb = 93,
    eFormatBC7Unorm = 98,
    eFormatBC7UnormSrgb = 99,
};

// Bytes per texel (per 4x4 block for block-compressed formats); 0 when unknown.
uint32_t formatBytes(GpuFormat format);
bool isBlockCompressed(GpuFormat format);
bool isSrgb(GpuFormat format);
bool isDepthFormat(GpuFormat format);
bool hasAlpha(GpuFormat format);
// Row pitch of one mip level of the given width (blocks for BC formats).
uint32_t rowPitch(GpuFormat format, uint32_t width);
// Bytes of one whole mip level.
uint32_t levelBytes(GpuFormat format, uint32_t width, uint32_t height);

enum class Usage : uint8_t { Default, Immutable, Dynamic, Staging };

// One resource can serve in several roles: a depth buffer that is also sampled carries 0x40 | 0x8
// = 0x48.
enum BindFlags : uint32_t {
    eBindVertexBuffer = 0x1,
    eBindIndexBuffer = 0x2,
    eBindConstantBuffer = 0x4,
    eBindShaderResource = 0x8,
    eBindRenderTarget = 0x20,
    eBindDepthStencil = 0x40,
    eBindUnorderedAccess = 0x80,
};

// These belong in cpuAccessFlags. Being unscoped, they would also be accepted by the compiler in
// bindFlags or miscFlags, where they mean nothing.
enum CpuAccessFlags : uint32_t { eCpuAccessWrite = 0x10000, eCpuAccessRead = 0x20000 };

enum MiscFlags : uint32_t {
    eMiscGenerateMips = 0x1,
    eMiscBufferStructured = 0x40,
};

// As in Direct3D, WriteDiscard gives up the old contents, and WriteNoOverwrite is the caller's
// promise not to touch ranges the GPU may still be reading.
enum class MapType : uint8_t { Read, Write, ReadWrite, WriteDiscard, WriteNoOverwrite };

// The values are used as array indices and as key prefixes in BindingTable, so they must stay
// dense from 0. A new stage needs a larger kStageCount and an entry in each table indexed by
// stage, such as the name tags in HlslTranslator.cpp.
enum class Stage : uint8_t { Vertex = 0, Geometry = 1, Pixel = 2, Compute = 3 };
constexpr int kStageCount = 4;

enum class Topology : uint8_t { Undefined, PointList, LineList, LineStrip, TriangleList, TriangleStrip };

struct BufferDesc {
    uint32_t byteWidth = 0;
    Usage usage = Usage::Default;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
    uint32_t structureByteStride = 0;
};

// Points at the caller's memory without owning it: the struct neither copies nor frees the data.
struct SubresourceData {
    const void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t slicePitch = 0;
};

struct Texture2DDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipLevels = 1;  // 0: the full chain
    uint32_t arraySize = 1;
    GpuFormat format = eFormatUnknown;
    uint32_t sampleCount = 1;
    Usage usage = Usage::Default;
    uint32_t bindFlags = 0;
    uint32_t cpuAccessFlags = 0;
    uint32_t miscFlags = 0;
};

enum class ViewDimension : uint8_t { Unknown, Buffer, Texture2D, Texture2DArray };

// Absent descriptions mean "the whole resource in its own format".
struct ShaderResourceViewDesc {
    GpuFormat format = eFormatUnknown;
    ViewDimension dimension = ViewDimension::Unknown;
    uint32_t mostDetailedMip = 0;
    uint32_t mipLevels = UINT32_MAX;  // all remaining
    uint32_t firstArraySlice = 0;
    uint32_t arraySize = UINT32_MAX;
    uint32_t firstElement = 0;  // buffers
    uint32_t numElements = 0;
};

enum UavFlags : uint32_t { eUavFlagCounter = 0x2 };

struct UnorderedAccessViewDesc {
    GpuFormat format = eFormatUnknown;
    ViewDimension dimension = ViewDimension::Unknown;
    uint32_t mipSlice = 0;
    uint32_t firstElement = 0;
    uint32_t numElements = 0;
    uint32_t flags = 0;
};

// Names a single slice of a single mip level. Unlike the depth view below it has no array size, so
// it cannot describe a layered attachment.
struct RenderTargetViewDesc {
    GpuFormat format = eFormatUnknown;
    uint32_t mipSlice = 0;
    uint32_t arraySlice = 0;
};

enum DsvFlags : uint32_t { eDsvReadOnlyDepth = 0x1, eDsvReadOnlyStencil = 0x2 };

// arraySize above 1 (UINT32_MAX: all from arraySlice on) attaches the whole
// array layered: draws choose their slice with SV_RenderTargetArrayIndex and
// a clear clears every slice. Layered views start at slice 0.
struct DepthStencilViewDesc {
    GpuFormat format = eFormatUnknown;
    uint32_t mipSlice = 0;
    uint32_t arraySlice = 0;
    uint32_t flags = 0;
    uint32_t arraySize = 1;
};

// Each value bundles minification, magnification, mip and comparison behaviour, so comparison
// sampling is chosen here, and SamplerDesc::comparison only says which test it uses.
enum class Filter : uint8_t {
    MinMagMipPoint,
    MinMagPointMipLinear,
    MinMagLinearMipPoint,
    MinMagMipLinear,
    Anisotropic,
    ComparisonMinMagLinearMipPoint,
    ComparisonMinMagMipLinear,
};

enum class AddressMode : uint8_t { Wrap, Mirror, Clamp, Border };

enum class ComparisonFunc : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct SamplerDesc {
    Filter filter = Filter::MinMagMipLinear;
    AddressMode addressU = AddressMode::Clamp;
    AddressMode addressV = AddressMode::Clamp;
    AddressMode addressW = AddressMode::Clamp;
    float mipLodBias = 0.0f;
    uint32_t maxAnisotropy = 1;
    ComparisonFunc comparison = ComparisonFunc::Never;
    float borderColor[4] = {1, 1, 1, 1};
    // The default LOD limits span the whole finite float range, so no mip level is clamped away.
    float minLod = -3.402823466e+38f;
    float maxLod = 3.402823466e+38f;
};

enum class BlendFactor : uint8_t {
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
    SrcAlphaSat,
    BlendFactor,
    InvBlendFactor,
};
enum class BlendOp : uint8_t { Add, Subtract, RevSubtract, Min, Max };

// The defaults compute source * One + destination * Zero, which is the plain source colour even
// with blending enabled, and 0xF writes all four channels.
struct RenderTargetBlendDesc {
    bool blendEnable = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor destBlend = BlendFactor::Zero;
    BlendOp blendOp = BlendOp::Add;
    BlendFactor srcBlendAlpha = BlendFactor::One;
    BlendFactor destBlendAlpha = BlendFactor::Zero;
    BlendOp blendOpAlpha = BlendOp::Add;
    uint8_t writeMask = 0xF;
};

struct BlendDesc {
    bool alphaToCoverage = false;
    bool independentBlend = false;
    RenderTargetBlendDesc renderTarget[8];
};

enum class FillMode : uint8_t { Wireframe, Solid };
enum class CullMode : uint8_t { None, Front, Back };

// Defaults are those of a device's default state: solid, cull back.
struct RasterizerDesc {
    FillMode fillMode = FillMode::Solid;
    CullMode cullMode = CullMode::Back;
    // False makes clockwise triangles the front faces, whereas GL starts out with GL_CCW.
    bool frontCounterClockwise = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool depthClipEnable = true;
    bool scissorEnable = false;
    bool multisampleEnable = false;
    bool antialiasedLineEnable = false;
};

// IncrSat and DecrSat stop at the ends of the range, while Incr and Decr wrap round. GL's names
// run the other way: GL_INCR clamps and GL_INCR_WRAP wraps.
enum class StencilOp : uint8_t { Keep, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };

struct StencilFaceDesc {
    StencilOp failOp = StencilOp::Keep;
    StencilOp depthFailOp = StencilOp::Keep;
    StencilOp passOp = StencilOp::Keep;
    ComparisonFunc func = ComparisonFunc::Always;
};

// Defaults: depth test LESS with writes, no stencil.
struct DepthStencilDesc {
    bool depthEnable = true;
    bool depthWrite = true;
    ComparisonFunc depthFunc = ComparisonFunc::Less;
    bool stencilEnable = false;
    uint8_t stencilReadMask = 0xFF;
    uint8_t stencilWriteMask = 0xFF;
    StencilFaceDesc frontFace;
    StencilFaceDesc backFace;
};

// A marker, not an offset: the element follows the previous one in its slot, so after an
// R32G32B32Float at 0 it starts at 12. It must be resolved before any arithmetic on the offset.
constexpr uint32_t kAppendAlignedElement = 0xFFFFFFFFu;

// Name and index together identify a shader input. ReflectedInput holds its names in upper case
// and lists a matrix as one input per row with rising indices, so a matrix needs one element here
// for each row.
struct InputElementDesc {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    GpuFormat format = eFormatUnknown;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = kAppendAlignedElement;
    bool perInstance = false;
    uint32_t instanceDataStepRate = 0;
};

struct Viewport {
    float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};

// Holds edges and not a size; as in Direct3D, right and bottom lie just outside the area, so the
// default rectangle is empty.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Rows may be padded, so step from row to row by rowPitch and not by width times texel size.
struct MappedSubresource {
    void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
};

// back starts at 1 so that a 2D region is one slice deep once its four edges are set.
struct Box {
    uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};

enum ClearFlags : uint32_t { eClearDepth = 0x1, eClearStencil = 0x2 };

}  // namespace gpu
