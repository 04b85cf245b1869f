#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// "0a ff ..." for comparing bytes with the forms written out by hand.
inline std::string hexOf(std::string_view bytes) {
    std::string text;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x ", c);
        text += buffer;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

// The archive header as hex, for the 8- or 4-byte size type.
inline std::string headerHex(int sizeWidth) {
    std::string sizeField = sizeWidth == 8 ? "16 00 00 00 00 00 00 00" : "16 00 00 00";
    // "serialization::archive", library version 10, sizes 4 4 4 8, int32 1
    return sizeField +
           " 73 65 72 69 61 6c 69 7a 61 74 69 6f 6e 3a 3a 61 72 63 68 69 76 65"
           " 0a 00 04 04 04 08 01 00 00 00";
}
