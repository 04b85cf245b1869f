#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/System.h"
#include "environment/ParticleDefinition.h"
#include "environment/ParticleLibraryRecord.h"
#include "render/TextureArray.h"

// One slice of the particle atlas: square cells of one size.
struct ParticleAtlasGroup {
    uint32_t cellSize = 0;
    uint32_t capacity = 0;
    std::vector<float> cellU, cellV;
    std::vector<std::wstring> paths;
    std::vector<bool> additive;
    uint32_t count() const { return uint32_t(paths.size()); }
};

// The catalogue of particle kinds: definitions read from the folders of
// "FX/Particles/", a name lookup that falls back to the null particle (index
// 0), the records the shaders read by library index, and the atlas layout.
class ParticleLibrary : public System {
public:
    static constexpr size_t kRecordCount = 512;

    ParticleLibrary();

    // Rebuilds everything; the null particle stays. folder: the particle
    // folder (empty: "FX/Particles/" through the asset folders).
    void build(const std::wstring& folder = L"");

    // The kind of that exact name; unknown names log and give the null one.
    const ParticleDefinition* getParticle(const std::wstring& name) const;

    const std::vector<std::unique_ptr<ParticleDefinition>>& getDefinitions() const { return definitions; }
    // At least kRecordCount records; the first kRecordCount are uploaded.
    const std::vector<ParticleLibraryRecord>& getRecords() const { return records; }
    const std::vector<ParticleAtlasGroup>& getGroups() const { return groups; }
    // The groups in the texture array's terms (resolved paths in cell order).
    std::vector<TextureArray::ParticleKind> atlasKinds() const;

private:
    struct TextureEntry {
        std::wstring path;
        uint16_t size;
        bool additive;
    };
    void loadFolder(const std::wstring& folder);
    void onString(const std::wstring& key, const std::wstring& value);
    void onNumber(const std::wstring& key, double value);
    void onVector(const std::wstring& key, float x, float y, float z);
    std::wstring resolve(const std::wstring& path) const;
    static ParticleLibraryRecord recordOf(const ParticleDefinition& d);

    std::vector<std::unique_ptr<ParticleDefinition>> definitions;
    std::unordered_map<std::wstring, ParticleDefinition*> byName;
    ParticleDefinition* parsing = nullptr;
    std::vector<TextureEntry> textures;
    std::vector<ParticleAtlasGroup> groups;
    std::vector<ParticleLibraryRecord> records;
};
