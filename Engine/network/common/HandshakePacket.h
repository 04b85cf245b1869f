#pragma once
#include <string>

namespace Pallidor::Common {
// Message 1. Client to server: the configured name and the protocol version;
// server to client: the receiving client's id as decimal text and the
// server's version.
struct HandshakePacket {
    std::wstring playerName;
    std::wstring version;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        ar& version& playerName;
    }
};
}
