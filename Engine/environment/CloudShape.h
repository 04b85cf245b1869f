#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>

#include "core/Content.h"

// The boxes a cloud type fills with particles: the bounds of each named
// mesh ("o" or "g" group) of an ".obj" file. A load always reports success,
// so the content manager keeps even an empty shape.
class CloudShape : public Content {
public:
    // Minimum x, y, z, then maximum x, y, z.
    using Bounds = std::array<float, 6>;

    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t& fileTime) override;
    void unload() override {}

    // The bounds of the mesh of that name; none (logged) when the shape has
    // no such mesh.
    std::optional<Bounds> getMeshBounds(const std::wstring& mesh) const;
    size_t getMeshCount() const { return meshCount; }

private:
    std::map<std::wstring, Bounds> meshes;
    size_t meshCount = 0;
};
