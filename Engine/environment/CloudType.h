#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CloudShape;

// One mesh box of a cloud type: how many particles a cloud puts in it, how
// fast they drift along +z and the looks (kind indices) they may take.
struct CloudMesh {
    std::wstring name;
    int32_t density = 0;
    float speed = 0.0f;
    std::vector<uint32_t> kinds;
};

// What one cloud file defines: a shape and the meshes of it that particles
// fill. The shape is content the cloud library holds a reference to.
class CloudType {
public:
    std::wstring name;
    CloudShape* shape = nullptr;
    std::vector<CloudMesh> meshes;
};
