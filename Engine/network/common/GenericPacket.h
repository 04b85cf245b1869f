/*
 * One record serves several message kinds, told apart by its type field.
 */
#pragma once
#include <cstdint>
#include <string>

namespace Pallidor::Common {
// Messages 17 and 20; `type` is a GenericPacketType.
struct GenericPacket {
    uint8_t type = 0;
    int32_t sourceId = 0;  // 9999 the console, -1 none
    int32_t targetId = 0;
    double value = 0.0;
    double result = 0.0;
    bool includeSender = false;
    std::wstring text;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
        // This order is the archive format: text goes before includeSender, unlike the
        // declarations above.
        ar& type& sourceId& targetId& value& result& text& includeSender;
    }
};
}
