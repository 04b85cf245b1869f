#pragma once
#include "core/BinaryArchive.h"
#include "models/MeshVertices.h"
#include <glm/mat4x4.hpp>
#include <string>

// Archive forms of the maths types and narrow strings the model records
// hold. Vectors and matrices are objects (a matrix is its four columns).
namespace glm {
template <class Ar>
void serialize(Ar& ar, vec3& v, unsigned) {
    ar& v.x& v.y& v.z;
}
template <class Ar>
void serialize(Ar& ar, vec4& v, unsigned) {
    ar& v.x& v.y& v.z& v.w;
}
template <class Ar>
void serialize(Ar& ar, mat4& m, unsigned) {
    for (int c = 0; c < 4; ++c)
        ar& m[c];
}
}  // namespace glm

namespace ModelArchive {
// Narrow text: size-type length, then the bytes.
inline void write(BinaryArchiveWriter& ar, const std::string& s) {
    ar.writeSize(s.size());
    ar.writeRaw(s.data(), s.size());
}
inline void read(BinaryArchiveReader& ar, std::string& s) {
    size_t n = ar.readCount(1);
    s.resize(n);
    if (n)
        ar.readRaw(s.data(), n);
}
template <class Ar>
void narrow(Ar& ar, std::string& s) {
    if constexpr (Ar::isLoading)
        read(ar, s);
    else
        write(ar, s);
}
template <class Ar, class T>
void rawBytes(Ar& ar, T& value) {
    if constexpr (Ar::isLoading)
        ar.readRaw(&value, sizeof(T));
    else
        ar.writeRaw(&value, sizeof(T));
}
}  // namespace ModelArchive

template <class Ar>
void serialize(Ar& ar, AnimatedMeshVertex& v, unsigned) {
    ModelArchive::rawBytes(ar, v);
}
