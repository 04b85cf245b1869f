#pragma once
#include "archive/HexBytes.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Largest single heap allocation made between start() and stop(); the
// executable replaces operator new to watch what a crafted body makes the
// reader reserve.
namespace AllocationWatch {
void start();
size_t stop();
}

#include <functional>
#include <tuple>
#include <vector>

// One body of every message type (and the UDP datagram), its fields filled
// with distinct values, with the decoder the receiver uses for it.
struct SampleBody {
    std::string name;
    std::function<std::string(int sizeWidth)> encode;
    // Decodes the bytes and encodes the result again.
    std::function<std::string(std::string_view bytes, int sizeWidth)> decodeAndEncode;
    // Decodes the bytes and compares every field with the values encoded.
    std::function<bool(std::string_view bytes, int sizeWidth)> decodesToSameValues;
};
std::vector<SampleBody> sampleBodies();
