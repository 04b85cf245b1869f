/*
 * Checks a fixed-layout wave header and works out the sample format and data size from its
 * little-endian fields. The caller's outputs are written only when every check has passed.
 */
#include "sound/WaveFile.h"
#include <cstring>

namespace {
// Low byte first: 0x44, 0xAC gives 0xAC44, or 44100.
uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
}

bool WaveFile::parseHeader(const uint8_t* h, uint64_t fileBytes, SoundWaveFormat& format, uint32_t& dataBytes) {
    if (!h || fileBytes < kHeaderBytes)
        return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt ", 4) != 0 ||
        std::memcmp(h + 36, "data", 4) != 0)
        return false;
    SoundWaveFormat f;
    f.formatTag = u16(h + 20);
    f.channels = u16(h + 22);
    f.samplesPerSec = u32(h + 24);
    f.bitsPerSample = u16(h + 34);
    // Derived, not taken from the file's own fields.
    f.blockAlign = static_cast<uint16_t>(f.channels * (f.bitsPerSample / 8));
    f.avgBytesPerSec = static_cast<uint32_t>(f.blockAlign) * f.samplesPerSec;
    f.extraSize = 0;
    const uint32_t size = u32(h + 40);
    // The length check above keeps this subtraction from wrapping. A 1044-byte file may hold 1000
    // data bytes, but not 1001.
    if (size > fileBytes - kHeaderBytes)
        return false;
    format = f;
    dataBytes = size;
    return true;
}
