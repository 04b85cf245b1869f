#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Pallidor::Common {
// The 8 bytes in front of every TCP message, both ways (not an archive):
// message type and body length, each a little-endian int32. The body length
// comes from the peer: the receiver checks it against its own limit before
// it allocates.
struct MessageHeader {
    static constexpr size_t kSize = 8;

    int32_t type = 0;
    int32_t bodyLength = 0;

    void encode(unsigned char out[kSize]) const {
        std::memcpy(out, &type, 4);
        std::memcpy(out + 4, &bodyLength, 4);
    }
    static MessageHeader decode(const unsigned char in[kSize]) {
        MessageHeader header;
        std::memcpy(&header.type, in, 4);
        std::memcpy(&header.bodyLength, in + 4, 4);
        return header;
    }
};
}
