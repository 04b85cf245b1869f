/*
 * Packs the pixels into PNG rows without their alpha, deflates them in one zlib call and writes
 * the signature and three chunks. It returns false when compression or the stream fails.
 */
#pragma once
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Writes tight RGBA8 rows (top first) as an 8-bit RGB PNG: test artefacts.
inline bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (width * 3 + 1));
    for (uint32_t y = 0; y < height; ++y) {
        // Each row begins with a filter byte, 0 for unfiltered, hence width * 3 + 1 bytes a row.
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                raw.push_back(rgba[(size_t(y) * width + x) * 4 + k]);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), uLong(raw.size())) != Z_OK)
        return false;
    // compress() has replaced the upper bound in packedSize with the real length.
    packed.resize(packedSize);
    std::ofstream out(path, std::ios::binary);
    auto be32 = [&](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(uint8_t(x >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> c;
        be32(c, uint32_t(data.size()));
        c.insert(c.end(), type, type + 4);
        c.insert(c.end(), data.begin(), data.end());
        // The checksum covers type and data but not the four length bytes, so it starts at offset
        // 4.
        be32(c, uint32_t(crc32(0, c.data() + 4, uInt(c.size() - 4))));
        out.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size()));
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<uint8_t> header;
    be32(header, width);
    be32(header, height);
    // Bit depth 8, colour type 2 (RGB), then standard compression and filtering, not interlaced.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return bool(out);
}
