/*
 * Translates the device layer's pixel formats into their OpenGL equivalents and answers questions
 * about their size and kind. A constant table holds one row per supported format, and the GL
 * description and the byte size are both looked up there through one search. The
 * block-compression, sRGB, depth and alpha tests do not consult the table, so a new format has to
 * be added to them as well as to the table. Pitch and level sizes build on the byte size and the
 * block test. Nothing here changes after start-up or calls GL, so the functions work on any
 * thread.
 */
#include "Platform/GL/GlFormat.h"

namespace gpu {

namespace {
struct Entry {
    GpuFormat format;
    // Bytes per pixel, or per 4x4 block for the block-compressed formats; rowPitch relies on this
    // difference.
    uint32_t bytes;
    GlFormat gl;
};

// Block-compressed rows leave the transfer format and type at zero, because GL takes compressed
// data by internal format and byte count. The B8G8R8 rows store ordinary RGBA8 and name GL_BGRA
// for the transfer, so GL reorders the channels during upload and readback. Typeless rows must
// still pick a concrete GL format: R32 becomes a float colour format here, and storageFormatOf
// redirects it when the texture is bound as depth.
const Entry kFormats[] = {
    {eFormatR32G32B32A32Float, 16, {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4, GL_FLOAT, false, false}},
    {eFormatR32G32B32A32Uint, 16, {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4, GL_UNSIGNED_INT, false, true}},
    {eFormatR32G32B32A32Sint, 16, {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 4, GL_INT, false, true}},
    {eFormatR32G32B32Float, 12, {GL_RGB32F, GL_RGB, GL_FLOAT, 3, GL_FLOAT, false, false}},
    {eFormatR32G32B32Uint, 12, {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 3, GL_UNSIGNED_INT, false, true}},
    {eFormatR32G32B32Sint, 12, {GL_RGB32I, GL_RGB_INTEGER, GL_INT, 3, GL_INT, false, true}},
    {eFormatR16G16B16A16Float, 8, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4, GL_HALF_FLOAT, false, false}},
    {eFormatR16G16B16A16Unorm, 8, {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 4, GL_UNSIGNED_SHORT, true, false}},
    {eFormatR32G32Float, 8, {GL_RG32F, GL_RG, GL_FLOAT, 2, GL_FLOAT, false, false}},
    {eFormatR32G32Uint, 8, {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 2, GL_UNSIGNED_INT, false, true}},
    {eFormatR32G32Sint, 8, {GL_RG32I, GL_RG_INTEGER, GL_INT, 2, GL_INT, false, true}},
    {eFormatR10G10B10A2Unorm,
     4,
     {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, GL_UNSIGNED_INT_2_10_10_10_REV, true, false}},
    {eFormatR11G11B10Float,
     4,
     {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 3, GL_UNSIGNED_INT_10F_11F_11F_REV, false, false}},
    {eFormatR8G8B8A8Typeless, 4, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
    {eFormatR8G8B8A8Unorm, 4, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
    {eFormatR8G8B8A8UnormSrgb, 4, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
    {eFormatR8G8B8A8Uint, 4, {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, false, true}},
    {eFormatR16G16Float, 4, {GL_RG16F, GL_RG, GL_HALF_FLOAT, 2, GL_HALF_FLOAT, false, false}},
    {eFormatR32Typeless, 4, {GL_R32F, GL_RED, GL_FLOAT, 1, GL_FLOAT, false, false}},
    {eFormatD32Float, 4, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0, 0, false, false}},
    {eFormatR32Float, 4, {GL_R32F, GL_RED, GL_FLOAT, 1, GL_FLOAT, false, false}},
    {eFormatR32Uint, 4, {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 1, GL_UNSIGNED_INT, false, true}},
    {eFormatR32Sint, 4, {GL_R32I, GL_RED_INTEGER, GL_INT, 1, GL_INT, false, true}},
    {eFormatR24G8Typeless, 4, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false}},
    {eFormatD24UnormS8Uint, 4, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false}},
    {eFormatR24UnormX8Typeless, 4, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, 0, false, false}},
    {eFormatR8G8Unorm, 2, {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, GL_UNSIGNED_BYTE, true, false}},
    {eFormatR16Float, 2, {GL_R16F, GL_RED, GL_HALF_FLOAT, 1, GL_HALF_FLOAT, false, false}},
    {eFormatR16Unorm, 2, {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 1, GL_UNSIGNED_SHORT, true, false}},
    {eFormatR16Uint, 2, {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 1, GL_UNSIGNED_SHORT, false, true}},
    {eFormatR8Unorm, 1, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, GL_UNSIGNED_BYTE, true, false}},
    {eFormatBC1Unorm, 8, {0x83F1, 0, 0, 0, 0, false, false}},
    {eFormatBC1UnormSrgb, 8, {0x8C4D, 0, 0, 0, 0, false, false}},
    {eFormatBC2Unorm, 16, {0x83F2, 0, 0, 0, 0, false, false}},
    {eFormatBC2UnormSrgb, 16, {0x8C4E, 0, 0, 0, 0, false, false}},
    {eFormatBC3Unorm, 16, {0x83F3, 0, 0, 0, 0, false, false}},
    {eFormatBC3UnormSrgb, 16, {0x8C4F, 0, 0, 0, 0, false, false}},
    {eFormatB8G8R8A8Unorm, 4, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
    {eFormatB8G8R8X8Unorm, 4, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
    {eFormatB8G8R8A8UnormSrgb, 4, {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
    {eFormatB8G8R8X8UnormSrgb, 4, {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, GL_UNSIGNED_BYTE, true, false}},
    {eFormatBC7Unorm, 16, {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0, 0, false, false}},
    {eFormatBC7UnormSrgb, 16, {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, 0, 0, false, false}},
};

// Linear search where the first match wins. The pointer refers to the static table, so it stays
// valid; null means the format has no row.
const Entry* find(GpuFormat format) {
    for (const Entry& e : kFormats)
        if (e.format == format)
            return &e;
    return nullptr;
}
}  // namespace

// A format without a row yields a default GlFormat rather than an error.
GlFormat glFormat(GpuFormat format) {
    const Entry* e = find(format);
    return e ? e->gl : GlFormat{};
}

// Picks the format a texture is really allocated with. GL cannot attach a colour format as a depth
// buffer, so R32Typeless or R32Float with the depth-stencil flag becomes D32Float; without the
// flag, R32Typeless stays as it is and gets GL_R32F from the table.
GpuFormat storageFormatOf(const Texture2DDesc& d) {
    if (d.bindFlags & eBindDepthStencil) {
        if (d.format == eFormatR32Typeless || d.format == eFormatR32Float)
            return eFormatD32Float;
        if (d.format == eFormatR24G8Typeless)
            return eFormatD24UnormS8Uint;
    }
    return d.format;
}

// Returns 0 for a format without a row, which makes the pitch and level sizes 0 too.
uint32_t formatBytes(GpuFormat format) {
    const Entry* e = find(format);
    return e ? e->bytes : 0;
}

// Tests the enum's numeric value: 70 to 84 and 94 to 99 pass, 85 to 93 do not. Renumbering
// GpuFormat would break it.
bool isBlockCompressed(GpuFormat format) {
    return format >= 70 && format <= 99 && !(format >= 85 && format <= 93);
}

bool isSrgb(GpuFormat format) {
    switch (format) {
        case eFormatR8G8B8A8UnormSrgb:
        case eFormatBC1UnormSrgb:
        case eFormatBC2UnormSrgb:
        case eFormatBC3UnormSrgb:
        case eFormatB8G8R8A8UnormSrgb:
        case eFormatB8G8R8X8UnormSrgb:
        case eFormatBC7UnormSrgb:
            return true;
        // An sRGB format missing from the list above is treated as linear.
        default:
            return false;
    }
}

// R32Typeless is not counted, since it may equally be colour; pass the result of storageFormatOf
// to have the bind flags considered.
bool isDepthFormat(GpuFormat format) {
    return format == eFormatD32Float || format == eFormatD24UnormS8Uint || format == eFormatR24G8Typeless ||
           format == eFormatR24UnormX8Typeless;
}

bool hasAlpha(GpuFormat format) {
    switch (format) {
        case eFormatR32G32B32A32Float:
        case eFormatR16G16B16A16Float:
        case eFormatR16G16B16A16Unorm:
        case eFormatR10G10B10A2Unorm:
        case eFormatR8G8B8A8Typeless:
        case eFormatR8G8B8A8Unorm:
        case eFormatR8G8B8A8UnormSrgb:
        case eFormatBC1Unorm:
        case eFormatBC1UnormSrgb:
        case eFormatBC2Unorm:
        case eFormatBC2UnormSrgb:
        case eFormatBC3Unorm:
        case eFormatBC3UnormSrgb:
        case eFormatB8G8R8A8Unorm:
        case eFormatB8G8R8A8UnormSrgb:
        case eFormatBC7Unorm:
        case eFormatBC7UnormSrgb:
            return true;
        // The B8G8R8X8 formats end here although their table rows match the B8G8R8A8 ones, as do
        // the integer formats with four channels.
        default:
            return false;
    }
}

// Bytes in one tightly packed row, which for block formats is a row of blocks with the width
// rounded up. A BC1 level 5 pixels wide takes (5 + 3) / 4 = 2 blocks, so 16 bytes.
uint32_t rowPitch(GpuFormat format, uint32_t width) {
    if (isBlockCompressed(format))
        return ((width + 3) / 4) * formatBytes(format);
    return width * formatBytes(format);
}

// Block rows round up like block columns: a 5x5 BC1 level is 16 * 2 = 32 bytes, and a 1x1 mip
// still takes a whole block. The product is 32-bit, so a level must stay below 4 GiB.
uint32_t levelBytes(GpuFormat format, uint32_t width, uint32_t height) {
    if (isBlockCompressed(format))
        return rowPitch(format, width) * ((height + 3) / 4);
    return rowPitch(format, width) * height;
}

}  // namespace gpu
