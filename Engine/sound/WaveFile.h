#pragma once
#include "Platform/Sound/ISoundBuffer.h"
#include <cstddef>
#include <cstdint>

// The canonical RIFF WAVE header: "RIFF", "WAVE", a 16-byte "fmt " chunk and
// the "data" chunk at byte 36, samples from byte 44. Any other layout is
// refused, and so is a data chunk that runs past the end of the file.
class WaveFile {
public:
    static constexpr size_t kHeaderBytes = 44;

    // header holds the first kHeaderBytes bytes of a file of fileBytes bytes.
    static bool parseHeader(const uint8_t* header, uint64_t fileBytes, SoundWaveFormat& format, uint32_t& dataBytes);
};
