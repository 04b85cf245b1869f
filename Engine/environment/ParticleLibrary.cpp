/*
 * Reads the particle kinds from data files and lays their textures out in atlas slices. build()
 * runs in a fixed order: load the definitions, list each texture once by size, pack equal sizes
 * into groups, write one record per definition, then fill in texture rectangles and switch
 * targets. A definition's libraryIndex is its place in both definitions and records, which ties
 * the steps together. While a block is parsed, its callbacks reach the current definition through
 * the parsing member.
 */
#include "environment/ParticleLibrary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/KeyTable.h"

namespace {
// Sizes beyond this would make an atlas slice larger than any texture.
constexpr double kLargestTextureSize = 4096.0;

void copy3(float* out, const glm::vec3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
}

// Entry 0 is the null kind, shrunk to a thousandth so that it hardly shows. It stays through every
// build(), so the list is never empty and getParticle() has something to fall back on.
ParticleLibrary::ParticleLibrary() {
    auto null = std::make_unique<ParticleDefinition>();
    null->scaling = glm::vec3(0.001f);
    definitions.push_back(std::move(null));
}

std::wstring ParticleLibrary::resolve(const std::wstring& path) const {
    return globals->gameConfig ? globals->gameConfig->getAssetPath(path) : path;
}

// Never returns null: an unknown name is logged and gives the null kind. Pointers to other kinds
// are valid only until the next build(), which destroys them.
const ParticleDefinition* ParticleLibrary::getParticle(const std::wstring& name) const {
    auto it = byName.find(name);
    if (it != byName.end())
        return it->second;
    DebugOutput::getInstance()->printChannelPriority(
        eDebugChannelParticleSystem, ePriorityError,
        L"Attempting to access nonexistant particle.  Particle name is: %s\n", name.c_str());
    return definitions.front().get();
}

// Leaves textureRect, atlasSlice and switchIndex to build(), which knows them only after packing.
// The two variances and the texture names are not copied.
ParticleLibraryRecord ParticleLibrary::recordOf(const ParticleDefinition& d) {
    ParticleLibraryRecord r;
    r.maxAge = d.maxAge;
    r.rotationSpeed = d.rotationSpeed;
    r.elasticity = d.elasticity;
    copy3(r.addColor, d.addColor);
    copy3(r.multiplyColor, d.multiplyColor);
    copy3(r.scaling, d.scaling);
    copy3(r.scalingSpeed, d.scalingSpeed);
    copy3(r.acceleration, d.acceleration);
    r.ageToStartFading = d.ageToStartFading;
    r.ageToStartShrinking = d.ageToStartShrinking;
    r.fadeInAge = d.fadeInAge;
    r.growInAge = d.growInAge;
    r.speedCap = d.speedCap;
    r.blend = d.blend;
    r.orientation = d.orientation;
    return r;
}

void ParticleLibrary::build(const std::wstring& folder) {
    // Keeps the null kind and destroys the rest, so byName, which holds bare pointers to them, is
    // cleared along with it.
    definitions.resize(1);
    byName.clear();
    textures.clear();
    groups.clear();
    records.clear();

    loadFolder(folder.empty() ? resolve(L"FX/Particles/") : folder);

    // Texture list, sorted by size; a texture keeps the first size named.
    for (const auto& d : definitions) {
        // Textures are compared by resolved path, and the matching further down resolves the same
        // way; the two must stay alike or a kind would find no rectangle.
        const std::wstring path = resolve(d->texturePath);
        auto same =
            std::find_if(textures.begin(), textures.end(), [&](const TextureEntry& t) { return t.path == path; });
        if (same != textures.end()) {
            if (same->size != d->textureSize)
                DebugOutput::getInstance()->printChannelPriority(
                    eDebugChannelParticleSystem, ePriorityError,
                    L"Mismatch for particle size parsing particle texture: %s.\n", path.c_str());
            continue;
        }
        // Inserting after entries of equal size keeps the list ascending, so the last entry is the
        // largest, and leaves equal sizes in the order they were met.
        auto at = std::upper_bound(textures.begin(), textures.end(), d->textureSize,
                                   [](uint16_t size, const TextureEntry& t) { return size < t.size; });
        // The additive flag comes from the first kind that names the texture; later kinds sharing
        // it do not change it.
        textures.insert(at, TextureEntry{path, d->textureSize, d->blend == 0});
    }

    // Atlas groups: every slice as large as the largest texture.
    const uint32_t largest = textures.empty() ? 0 : textures.back().size;
    for (const TextureEntry& t : textures) {
        // Looks for a group of the same cell size with a free cell; a full group is passed over
        // and a further one is started.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const ParticleAtlasGroup& g) {
            return g.cellSize == t.size && g.count() < g.capacity;
        });
        if (group == groups.end()) {
            ParticleAtlasGroup g;
            g.cellSize = t.size;
            // With a largest texture of 1024, a size of 256 gives 4 cells a row and 16 in the
            // group, while 1024 itself gives a group of one. No size exceeds the largest, so there
            // is at least one cell.
            const uint32_t perRow = largest / t.size;
            g.capacity = perRow * perRow;
            groups.push_back(std::move(g));
            group = groups.end() - 1;
        }
        // Cells fill row by row. In a group of 16, r is 4, so texture 5 lands in column 1, row 1,
        // at u 0.25 and v 0.25.
        const uint32_t r = uint32_t(std::sqrt(double(group->capacity)));
        const uint32_t n = group->count();
        group->cellU.push_back(float(n % r) / float(r));
        group->cellV.push_back(float(n / r) / float(r));
        group->paths.push_back(t.path);
        group->additive.push_back(t.additive);
    }

    // One record per definition in the same order, so that libraryIndex can index the records
    // below.
    for (const auto& d : definitions)
        records.push_back(recordOf(*d));
    for (size_t g = 0; g < groups.size(); ++g) {
        const ParticleAtlasGroup& group = groups[g];
        const float r = std::sqrt(float(group.capacity));
        // Every kind using this texture gets the same rectangle, so all definitions are searched
        // for each cell.
        for (uint32_t n = 0; n < group.count(); ++n)
            for (const auto& d : definitions) {
                if (resolve(d->texturePath) != group.paths[n])
                    continue;
                ParticleLibraryRecord& rec = records[d->libraryIndex];
                rec.textureRect[0] = group.cellU[n];
                rec.textureRect[1] = group.cellV[n];
                // Stops just short of the next cell, so sampling at the edge does not pick up the
                // neighbouring texture. With 4 cells a row, a cell at 0.25 ends at 0.4975 instead
                // of 0.5.
                rec.textureRect[2] = group.cellU[n] + 0.99f / r;
                rec.textureRect[3] = group.cellV[n] + 0.99f / r;
                // The slice is the group's position, so the texture array has to be built in the
                // order atlasKinds() returns.
                rec.atlasSlice = int32_t(g);
            }
    }
    // Done after all files are loaded, so a kind can switch to one defined later. A name that is
    // not found leaves index 0, the null kind.
    for (auto& d : definitions) {
        if (d->switchName == L"NULL")
            continue;
        for (const auto& other : definitions)
            if (other->name == d->switchName)
                d->switchIndex = other->libraryIndex;
        records[d->libraryIndex].switchIndex = int32_t(d->switchIndex);
    }
    // Pads with default records up to the fixed count. loadFolder() stops adding at that count, so
    // nothing is cut off.
    if (records.size() < kRecordCount)
        records.resize(kRecordCount);
}

void ParticleLibrary::loadFolder(const std::wstring& folder) {
    for (const auto& file : FileSystem::listFilesInSubfolders(folder)) {
        DataFile data;
        if (!data.load(file.wstring()) || !data.root) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                             L"Failed to successfully parse gameobjects.txt!");
            return;
        }
        for (auto& block : data.root->children) {
            // The shaders see kRecordCount kinds, the null one included.
            if (definitions.size() >= kRecordCount) {
                DebugOutput::getInstance()->printChannelPriority(
                    eDebugChannelParticleSystem, ePriorityError,
                    L"Particle library is full; particle %s is not loaded.\n", block->name.c_str());
                continue;
            }
            auto d = std::make_unique<ParticleDefinition>();
            d->name = block->name;
            // Taken before the push, so it equals the position the definition is about to get.
            d->libraryIndex = uint32_t(definitions.size());
            // The three callbacks write through this pointer, so it must be set before process()
            // runs.
            parsing = d.get();
            block->stringCallback = [this](const std::wstring& k, const std::wstring& v) { onString(k, v); };
            block->numberCallback = [this](const std::wstring& k, double v) { onNumber(k, v); };
            block->vec3Callback = [this](const std::wstring& k, float x, float y, float z) { onVector(k, x, y, z); };
            block->process();
            byName.emplace(d->name, d.get());  // the first of a name wins
            // Moving the pointer does not move the definition, so the address stored in byName
            // stays good.
            definitions.push_back(std::move(d));
        }
        parsing = nullptr;
    }
}

void ParticleLibrary::onString(const std::wstring& key, const std::wstring& value) {
    ParticleDefinition& d = *parsing;
    // Plain string keys are assigned from the table; only keys whose words map to numbers are
    // handled below it. An unknown word leaves the default.
    static const KeyRow<ParticleDefinition, std::wstring> names[] = {
        {L"textureName", &ParticleDefinition::texturePath},
        {L"normalMapName", &ParticleDefinition::normalMapPath},
        {L"switchTo", &ParticleDefinition::switchName},
    };
    if (assignByKey(d, names, key, value))
        return;
    if (key == L"blendType") {
        if (value == L"additive")
            d.blend = 0;
        else if (value == L"default")
            d.blend = 1;
    } else if (key == L"orientation") {
        if (value == L"normal")
            d.orientation = 0;
        else if (value == L"locked")
            d.orientation = 1;
    }
}

void ParticleLibrary::onNumber(const std::wstring& key, double value) {
    ParticleDefinition& d = *parsing;
    const float v = float(value);
    static const KeyRow<ParticleDefinition, float> numbers[] = {
        {L"elasticity", &ParticleDefinition::elasticity},
        {L"maxAge", &ParticleDefinition::maxAge},
        {L"ageVariance", &ParticleDefinition::ageVariance},
        {L"scalingVariance", &ParticleDefinition::scalingVariance},
        {L"speedCap", &ParticleDefinition::speedCap},
        {L"fadeInAge", &ParticleDefinition::fadeInAge},
        {L"growInAge", &ParticleDefinition::growInAge},
    };
    if (assignByKey(d, numbers, key, v))
        return;
    if (key == L"textureSize") {
        // The atlas divides by it and lays out whole cells of it.
        if (!(value >= 1.0 && value <= kLargestTextureSize)) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelParticleSystem, ePriorityError,
                                                             L"Particle %s has an unusable textureSize; keeping %d.\n",
                                                             d.name.c_str(), int(d.textureSize));
            return;
        }
        // Fractions are dropped, so 255.7 becomes 255. The range check above keeps the value
        // within 16 bits and turns away NaN as well.
        d.textureSize = uint16_t(int32_t(value));
    } else if (key == L"rotationSpeed")
        d.rotationSpeed = v * 0.017453292f;
    else if (key == L"ageToStartFading")
        d.ageToStartFading = v == 0.0f ? d.maxAge : v;
    else if (key == L"ageToStartShrinking")
        d.ageToStartShrinking = v == 0.0f ? d.maxAge : v;
}

void ParticleLibrary::onVector(const std::wstring& key, float x, float y, float z) {
    ParticleDefinition& d = *parsing;
    const glm::vec3 v(x, y, z);
    static const KeyRow<ParticleDefinition, glm::vec3> vectors[] = {
        {L"multiplyColor", &ParticleDefinition::multiplyColor},
        {L"scaling", &ParticleDefinition::scaling},
        {L"scalingSpeed", &ParticleDefinition::scalingSpeed},
        {L"acceleration", &ParticleDefinition::acceleration},
    };
    // Written on a 0 to 255 scale and stored from 0 to 1: 255, 128, 0 becomes 1, 0.502, 0. The
    // vectors in the table are stored as written.
    if (!assignByKey(d, vectors, key, v) && key == L"addColor")
        d.addColor = v / 255.0f;
}

std::vector<TextureArray::ParticleKind> ParticleLibrary::atlasKinds() const {
    std::vector<TextureArray::ParticleKind> kinds;
    for (const ParticleAtlasGroup& g : groups) {
        TextureArray::ParticleKind k;
        k.cellSize = g.cellSize;
        // The cells the slice has room for, not the number filled, so files may hold fewer
        // entries.
        k.frameCount = g.capacity;
        k.files = g.paths;
        kinds.push_back(std::move(k));
    }
    return kinds;
}
