#pragma once
#include "models/MeshImporter.h"
#include <cstdint>
#include <string>

// Reads a ".emf" cache file. The file is read whole (up to a size cap) and
// every section is decoded by the bounded archive reader; a mesh whose
// ranges, indices or bones do not hold together is refused.
class EmfImporter : public MeshImporter {
public:
    static constexpr size_t kMaxFileSize = size_t(512) << 20;

    bool open(const std::string& path) override;
    bool has(int kind) const override;
    bool loadAnimatedMesh(RawAnimatedMeshData& raw) override;
    bool loadAnimation(Animation& clip) override;
    bool loadAnimations(std::vector<Animation*>& clips) override { return false; }
    bool loadStaticMesh();

    uint8_t getFlags() const { return flags; }

private:
    // The bytes of the section at a header offset, or empty.
    bool section(int32_t offset, std::string_view& bytes) const;

    std::string path;
    std::string data;
    bool opened = false;
    uint8_t flags = 0;
    int32_t staticOffset = 0, meshOffset = 0, animationOffset = 0;
};
