#pragma once
#include <cstdint>
#include <string>

// One drawable piece: 16-bit indices relative to vertexStart (the base
// vertex of the indexed draw).
struct Submesh {
    int32_t vertexStart = 0;
    int32_t indexStart = 0;
    int32_t indexCount = 0;
    std::wstring name;

    template <class Ar>
    void serialize(Ar& ar, unsigned) {
        ar& indexStart& vertexStart& name& indexCount;
    }
};
