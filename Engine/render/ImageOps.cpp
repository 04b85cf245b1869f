/*
 * Loads, reworks and stores images held as a format plus a list of levels, largest first, with
 * tightly packed rows. The readers fill an image from a file and the other routines change it in
 * place, so a path may run read, premultiply, generateMips, compress, writeDds. Order matters:
 * premultiply, generateMips and resize refuse block-compressed data, so they go before compress or
 * after decompress. Routines that change the size or the block layout build new levels apart and
 * put them in place once they are complete.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "core/FileSystem.h"
#include "render/ImageOps.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace ImageOps {

namespace {
// Largest side the readers, decompress and resize accept. It is 2^14, so a full chain has 15
// levels, the most readDds takes.
constexpr uint32_t kMaxSide = 16384;

// Allocates a zeroed level whose buffer is exactly slicePitch bytes, which lets the readers copy
// by pixels.size().
TextureImage::Level makeLevel(gpu::GpuFormat format, uint32_t w, uint32_t h) {
    TextureImage::Level l;
    l.width = w;
    l.height = h;
    l.rowPitch = gpu::rowPitch(format, w);
    l.slicePitch = gpu::levelBytes(format, w, h);
    l.pixels.assign(l.slicePitch, 0);
    return l;
}

// DDS header fields (little-endian), enough for what this engine writes and reads.
struct DdsHeader {
    uint32_t size, flags, height, width, pitch, depth, mipCount, reserved[11];
    uint32_t pfSize, pfFlags, fourCC, rgbBits, rMask, gMask, bMask, aMask;
    uint32_t caps, caps2, caps3, caps4, reserved2;
};
// The header is copied to and from the file's bytes as a whole, so an added field or padding would
// shift what follows. The four magic bytes before it are not counted in the 124.
static_assert(sizeof(DdsHeader) == 124);
struct DdsHeader10 {
    uint32_t dxgiFormat, dimension, miscFlag, arraySize, miscFlags2;
};
// The first character goes in the lowest byte, matching file order on a little-endian machine: D,
// X, T, 1 gives 0x31545844. The uint8_t casts keep a negative char from spreading its sign over
// the higher bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// A BC1 block with 1-bit transparency (3-colour mode); stb_dxt covers opaque blocks.
void encodeTransparentBlock(const uint8_t* rgba, uint8_t* out, uint8_t alphaCut) {
    // Bounds of the opaque texels alone; colours hidden under transparent ones would widen the
    // range and cost precision.
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    bool any = false;
    for (int i = 0; i < 16; ++i) {
        if (rgba[i * 4 + 3] < alphaCut)
            continue;
        any = true;
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min<int>(lo[c], rgba[i * 4 + c]);
            hi[c] = std::max<int>(hi[c], rgba[i * 4 + c]);
        }
    }
    auto pack = [](const int* c) {
        // Scales to 5 or 6 bits with rounding: a red of 200 gives (200 * 31 + 127) / 255 = 24.
        return uint16_t(((c[0] * 31 + 127) / 255) << 11 | ((c[1] * 63 + 127) / 255) << 5 | ((c[2] * 31 + 127) / 255));
    };
    // With no opaque texel both endpoints are 0 and all sixteen indices below stay 3.
    uint16_t c0 = any ? pack(lo) : 0, c1 = any ? pack(hi) : 0;  // c0 <= c1: 3-colour mode
    if (c0 > c1)
        std::swap(c0, c1);
    auto unpack = [](uint16_t v, float* c) {
        c[0] = float((v >> 11) & 31) * 255.0f / 31.0f;
        c[1] = float((v >> 5) & 63) * 255.0f / 63.0f;
        c[2] = float(v & 31) * 255.0f / 31.0f;
    };
    float palette[3][3];
    unpack(c0, palette[0]);
    unpack(c1, palette[1]);
    for (int c = 0; c < 3; ++c)
        palette[2][c] = (palette[0][c] + palette[1][c]) * 0.5f;
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        // Index 3 decodes as transparent black in this mode, so it is the default, and opaque
        // texels choose among the other three colours by least squared distance.
        uint32_t index = 3;
        if (rgba[i * 4 + 3] >= alphaCut) {
            float best = 1e30f;
            for (uint32_t p = 0; p < 3; ++p) {
                float d = 0;
                for (int c = 0; c < 3; ++c) {
                    float e = palette[p][c] - float(rgba[i * 4 + c]);
                    d += e * e;
                }
                if (d < best) {
                    best = d;
                    index = p;
                }
            }
        }
        // Two bits per texel with the first texel lowest, the order in which decompress reads them
        // back.
        indices |= index << (i * 2);
    }
    std::memcpy(out, &c0, 2);
    std::memcpy(out + 2, &c1, 2);
    std::memcpy(out + 4, &indices, 4);
}
}  // namespace

bool readImage(const std::string& path, TextureImage& out) {
    std::string bytes;
    // stb takes the length as an int; the 1 GiB limit keeps the cast below in range.
    if (!FileSystem::readFile(path, bytes) || bytes.size() > (1u << 30))
        return false;
    int w = 0, h = 0, n = 0;
    // The final 4 makes stb expand the pixels to four channels whatever the file holds, so n plays
    // no part in the copy's size.
    stbi_uc* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h, &n, 4);
    if (!pixels)
        return false;
    if (w <= 0 || h <= 0 || uint32_t(w) > kMaxSide || uint32_t(h) > kMaxSide) {
        stbi_image_free(pixels);
        return false;
    }
    // The caller's image is kept until decoding and the size check have succeeded; a failed read
    // leaves it as it was.
    out.release();
    out.format = gpu::eFormatR8G8B8A8Unorm;
    TextureImage::Level l = makeLevel(out.format, uint32_t(w), uint32_t(h));
    std::memcpy(l.pixels.data(), pixels, l.pixels.size());
    stbi_image_free(pixels);
    out.levels.push_back(std::move(l));
    return true;
}

// Picks the format from the header, then copies the levels, largest first. A refused header leaves
// out untouched, while pixel data that runs short leaves it released.
bool readDds(const std::string& path, TextureImage& out) {
    std::string bytes;
    if (!FileSystem::readFile(path, bytes) || bytes.size() < 4 + sizeof(DdsHeader))
        return false;
    if (std::memcmp(bytes.data(), "DDS ", 4) != 0)
        return false;
    DdsHeader h;
    std::memcpy(&h, bytes.data() + 4, sizeof(h));
    if (h.size != 124 || h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide)
        return false;
    size_t offset = 4 + sizeof(DdsHeader);
    gpu::GpuFormat format = gpu::eFormatUnknown;
    // Flag 0x4 says that the fourCC is in use. DX10 there announces a second header, which gives
    // the format as a number and moves the pixel data further back.
    if ((h.pfFlags & 0x4) && h.fourCC == fourCC('D', 'X', '1', '0')) {
        if (bytes.size() < offset + sizeof(DdsHeader10))
            return false;
        DdsHeader10 h10;
        std::memcpy(&h10, bytes.data() + offset, sizeof(h10));
        offset += sizeof(h10);
        // Dimension 3 is a 2D texture. More than one slice is refused because the loop below reads
        // a single mip chain.
        if (h10.arraySize > 1 || h10.dimension != 3)
            return false;
        format = gpu::GpuFormat(h10.dxgiFormat);
    } else if (h.pfFlags & 0x4) {
        if (h.fourCC == fourCC('D', 'X', 'T', '1'))
            format = gpu::eFormatBC1Unorm;
        else if (h.fourCC == fourCC('D', 'X', 'T', '3'))
            format = gpu::eFormatBC2Unorm;
        else if (h.fourCC == fourCC('D', 'X', 'T', '5'))
            format = gpu::eFormatBC3Unorm;
    } else if ((h.pfFlags & 0x40) && h.rgbBits == 32) {
        // The masks apply to a little-endian pixel: red in 0xFF is the first byte in memory, hence
        // RGBA, and red in 0xFF0000 is the third, hence BGRA.
        if (h.rMask == 0xFF && h.gMask == 0xFF00 && h.bMask == 0xFF0000)
            format = gpu::eFormatR8G8B8A8Unorm;
        else if (h.rMask == 0xFF0000 && h.gMask == 0xFF00 && h.bMask == 0xFF)
            format = gpu::eFormatB8G8R8A8Unorm;
    }
    // Stops both a header that matched no format above and a DX10 number without a known size,
    // before levels are sized from it.
    if (gpu::formatBytes(format) == 0)
        return false;
    // The count holds only with its flag set; without the flag, or with a count of zero, the file
    // has one level.
    uint32_t mips = (h.flags & 0x20000) && h.mipCount ? h.mipCount : 1;
    if (mips > 15)
        return false;
    out.release();
    out.format = format;
    for (uint32_t m = 0; m < mips; ++m) {
        // Each side halves but stops at 1: level 7 of a 256x64 image is 2x1.
        uint32_t w = std::max(1u, h.width >> m), ht = std::max(1u, h.height >> m);
        TextureImage::Level l = makeLevel(format, w, ht);
        // This test keeps offset from passing the end of the file, so the unsigned subtraction
        // cannot wrap on the next level.
        if (bytes.size() - offset < l.pixels.size()) {
            out.release();
            return false;
        }
        std::memcpy(l.pixels.data(), bytes.data() + offset, l.pixels.size());
        offset += l.pixels.size();
        out.levels.push_back(std::move(l));
    }
    return true;
}

bool writeDds(const std::string& path, const TextureImage& image) {
    if (image.levels.empty())
        return false;
    DdsHeader h{};
    h.size = 124;
    h.flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000;  // caps, height, width, pixel format, mips, linear size
    h.height = image.height();
    h.width = image.width();
    // With the linear size flag set, this field holds the bytes of the whole top level, not of one
    // row.
    h.pitch = image.levels[0].slicePitch;
    h.mipCount = image.mipCount();
    h.pfSize = 32;
    h.pfFlags = 0x4;
    // The DX10 form is used for each format because it can name the sRGB variants, which DXT1 and
    // its like cannot.
    h.fourCC = fourCC('D', 'X', '1', '0');
    // 0x1000 marks a texture; a chain adds the mipmap and complex bits.
    h.caps = 0x1000 | (image.mipCount() > 1 ? 0x400008 : 0);
    DdsHeader10 h10{uint32_t(image.format), 3, 0, 1, 0};
    std::string bytes("DDS ");
    bytes.append(reinterpret_cast<const char*>(&h), sizeof(h));
    bytes.append(reinterpret_cast<const char*>(&h10), sizeof(h10));
    for (const TextureImage::Level& l : image.levels)
        bytes.append(reinterpret_cast<const char*>(l.pixels.data()), l.pixels.size());
    return FileSystem::writeFileAtomic(path, bytes);
}

// Multiplies colour by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
// Alpha itself is kept, so a second call would darken the colours again. The sRGB formats are
// refused.
bool premultiply(TextureImage& image) {
    if (image.format != gpu::eFormatR8G8B8A8Unorm && image.format != gpu::eFormatB8G8R8A8Unorm)
        return false;
    for (TextureImage::Level& l : image.levels)
        for (size_t i = 0; i + 3 < l.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                l.pixels[i + c] = uint8_t((uint32_t(l.pixels[i + c]) * l.pixels[i + 3] + 127) / 255);
    return true;
}

bool convert(TextureImage& image, gpu::GpuFormat format) {
    auto rgbaLike = [](gpu::GpuFormat f) {
        return f == gpu::eFormatR8G8B8A8Unorm || f == gpu::eFormatR8G8B8A8UnormSrgb;
    };
    auto bgraLike = [](gpu::GpuFormat f) {
        return f == gpu::eFormatB8G8R8A8Unorm || f == gpu::eFormatB8G8R8A8UnormSrgb;
    };
    if (image.format == format)
        return true;
    // Same byte order, so the label alone changes; no sRGB curve is applied to the values.
    if ((rgbaLike(image.format) && rgbaLike(format)) || (bgraLike(image.format) && bgraLike(format))) {
        image.format = format;
        return true;
    }
    // Swapping bytes 0 and 2 serves both directions, since green and alpha sit in the same place
    // in either order.
    if ((rgbaLike(image.format) && bgraLike(format)) || (bgraLike(image.format) && rgbaLike(format))) {
        for (TextureImage::Level& l : image.levels)
            for (size_t i = 0; i + 3 < l.pixels.size(); i += 4)
                std::swap(l.pixels[i], l.pixels[i + 2]);
        image.format = format;
        return true;
    }
    return false;
}

bool generateMips(TextureImage& image) {
    if (image.levels.empty() || gpu::formatBytes(image.format) != 4 || gpu::isBlockCompressed(image.format))
        return false;
    // Smaller levels already present are dropped and rebuilt from the top one.
    image.levels.resize(1);
    while (image.levels.back().width > 1 || image.levels.back().height > 1) {
        // src refers into the vector, and push_back may move its elements, so dst is finished
        // before it is added.
        const TextureImage::Level& src = image.levels.back();
        uint32_t w = std::max(1u, src.width / 2), h = std::max(1u, src.height / 2);
        TextureImage::Level dst = makeLevel(image.format, w, h);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // The clamp matters once a side is 1: x1 would be 1, outside the level, so the
                // single column counts twice. At an odd width of 5, two texels are made from
                // columns 0 to 3.
                uint32_t x0 = std::min(x * 2, src.width - 1), x1 = std::min(x * 2 + 1, src.width - 1);
                uint32_t y0 = std::min(y * 2, src.height - 1), y1 = std::min(y * 2 + 1, src.height - 1);
                for (int c = 0; c < 4; ++c) {
                    uint32_t sum =
                        src.pixels[(y0 * src.width + x0) * 4 + c] + src.pixels[(y0 * src.width + x1) * 4 + c] +
                        src.pixels[(y1 * src.width + x0) * 4 + c] + src.pixels[(y1 * src.width + x1) * 4 + c];
                    // Adding 2 rounds to nearest: a sum of 10 gives 3.
                    dst.pixels[(y * w + x) * 4 + c] = uint8_t((sum + 2) / 4);
                }
            }
        }
        image.levels.push_back(std::move(dst));
    }
    return true;
}

bool compress(TextureImage& image, gpu::GpuFormat format, float alphaReference) {
    if (format != gpu::eFormatBC1Unorm && format != gpu::eFormatBC1UnormSrgb)
        return false;
    // A refusal after this conversion leaves the image in RGBA order with the new label.
    if (!convert(image, gpu::eFormatR8G8B8A8Unorm) || image.levels.empty())
        return false;
    if (image.width() % 4 != 0 || image.height() % 4 != 0)
        return false;
    // The lower bound of 1 keeps alpha 0 transparent even for a reference of 0. A reference of 0.5
    // gives 127, so alpha 126 is cut and 127 is kept.
    uint8_t alphaCut = uint8_t(std::clamp(alphaReference * 255.0f, 1.0f, 255.0f));
    std::vector<TextureImage::Level> out;
    for (const TextureImage::Level& l : image.levels) {
        TextureImage::Level c = makeLevel(format, l.width, l.height);
        uint32_t bw = (l.width + 3) / 4, bh = (l.height + 3) / 4;
        for (uint32_t by = 0; by < bh; ++by) {
            for (uint32_t bx = 0; bx < bw; ++bx) {
                uint8_t block[64];
                bool transparent = false;
                for (uint32_t py = 0; py < 4; ++py) {
                    for (uint32_t px = 0; px < 4; ++px) {
                        // Levels below 4x4 repeat their edge texels.
                        uint32_t x = std::min(bx * 4 + px, l.width - 1), y = std::min(by * 4 + py, l.height - 1);
                        std::memcpy(block + (py * 4 + px) * 4, &l.pixels[(y * l.width + x) * 4], 4);
                        transparent = transparent || block[(py * 4 + px) * 4 + 3] < alphaCut;
                    }
                }
                uint8_t* dst = &c.pixels[(by * bw + bx) * 8];
                // One texel below the cut puts the whole block in the three-colour mode; opaque
                // blocks go to stb, whose 0 argument asks for BC1 without an alpha block.
                if (transparent)
                    encodeTransparentBlock(block, dst, alphaCut);
                else
                    stb_compress_dxt_block(dst, block, 0, STB_DXT_HIGHQUAL);
            }
        }
        out.push_back(std::move(c));
    }
    image.levels = std::move(out);
    image.format = format;
    return true;
}

namespace {
// A 5:6:5 colour as 8-bit RGB, the low bits repeating the high ones.
void expand565(uint16_t c, int out[3]) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Repeating the high bits lets full intensity reach 255: 31 gives 248 | 7, where a plain shift
    // would stop at 248.
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// The block's four colours: two stored, two between them, or (when the
// first stored value is not the larger) their mean and transparent black.
void blockPalette(const uint8_t* block, uint8_t palette[4][4]) {
    const uint16_t c0 = uint16_t(block[0] | (block[1] << 8)), c1 = uint16_t(block[2] | (block[3] << 8));
    int a[3], b[3];
    expand565(c0, a);
    expand565(c1, b);
    for (int k = 0; k < 3; ++k) {
        palette[0][k] = uint8_t(a[k]);
        palette[1][k] = uint8_t(b[k]);
        // For channel values 255 and 0, the four-colour mode gives 170 and 85 in between; the
        // other mode gives a mean of 127.
        palette[2][k] = uint8_t(c0 > c1 ? (2 * a[k] + b[k]) / 3 : (a[k] + b[k]) / 2);
        palette[3][k] = uint8_t(c0 > c1 ? (a[k] + 2 * b[k]) / 3 : 0);
    }
    palette[0][3] = palette[1][3] = palette[2][3] = 255;
    palette[3][3] = c0 > c1 ? 255 : 0;
}
}  // namespace

bool decompress(TextureImage& image) {
    if (image.format != gpu::eFormatBC1Unorm && image.format != gpu::eFormatBC1UnormSrgb)
        return false;
    const gpu::GpuFormat target =
        image.format == gpu::eFormatBC1UnormSrgb ? gpu::eFormatR8G8B8A8UnormSrgb : gpu::eFormatR8G8B8A8Unorm;
    std::vector<TextureImage::Level> out;
    for (const TextureImage::Level& l : image.levels) {
        if (l.width == 0 || l.height == 0 || l.width > kMaxSide || l.height > kMaxSide)
            return false;
        const uint32_t bw = (l.width + 3) / 4, bh = (l.height + 3) / 4;
        // The block loop indexes without further tests, so the data has to cover the level,
        // partial edge blocks included.
        if (l.pixels.size() < size_t(bw) * bh * 8)
            return false;
        TextureImage::Level d = makeLevel(target, l.width, l.height);
        for (uint32_t by = 0; by < bh; ++by) {
            for (uint32_t bx = 0; bx < bw; ++bx) {
                const uint8_t* block = &l.pixels[(size_t(by) * bw + bx) * 8];
                uint8_t palette[4][4];
                blockPalette(block, palette);
                // The texel at column 1, row 1 is number 5 and takes bits 10 and 11.
                const uint32_t bits = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                                      (uint32_t(block[7]) << 24);
                // Edge blocks can reach past the level, and those padding texels are skipped: a
                // 2x2 level takes 4 of its block's 16.
                for (uint32_t py = 0; py < 4 && by * 4 + py < l.height; ++py)
                    for (uint32_t px = 0; px < 4 && bx * 4 + px < l.width; ++px)
                        std::memcpy(&d.pixels[((size_t(by) * 4 + py) * l.width + bx * 4 + px) * 4],
                                    palette[(bits >> ((py * 4 + px) * 2)) & 3], 4);
            }
        }
        out.push_back(std::move(d));
    }
    // Replaced only after the last level is decoded, so a refusal midway leaves the image as it
    // was.
    image.levels = std::move(out);
    image.format = target;
    return true;
}

// Resamples the top level and drops the others, so a chain has to be generated again afterwards.
bool resize(TextureImage& image, uint32_t width, uint32_t height) {
    if (image.levels.empty() || gpu::formatBytes(image.format) != 4 || gpu::isBlockCompressed(image.format) ||
        width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const TextureImage::Level& src = image.levels[0];
    TextureImage::Level dst = makeLevel(image.format, width, height);
    // The zero strides tell stb that rows are tightly packed. src refers into levels, which are
    // therefore cleared only after this succeeds.
    if (!stbir_resize_uint8(src.pixels.data(), int(src.width), int(src.height), 0, dst.pixels.data(), int(width),
                            int(height), 0, 4))
        return false;
    image.levels.clear();
    image.levels.push_back(std::move(dst));
    return true;
}

}  // namespace ImageOps
