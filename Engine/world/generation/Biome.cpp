/*
 * Reads a biome from its data block, links it to materials and deposits, and picks the material of
 * a surface voxel. parseBlock resolves material names at once through the lookup, while the
 * deposit set stays a name until initialize finds it in the generator. chooseMaterial then works
 * on the finished lists without changing them, so parsing and linking must be over before threads
 * call it.
 */
#include "world/generation/Biome.h"
#include "world/generation/Cave.h"
#include "world/generation/Geome.h"
#include "world/generation/GenerationValues.h"
#include "world/generation/Material.h"
#include "world/generation/MaterialLookup.h"
#include "world/generation/Noise.h"
#include "world/generation/PlacementRule.h"
#include "world/generation/TerrainGenerator.h"
#include "core/DataBlock.h"
#include "core/DebugOutput.h"
#include "core/KeyTable.h"
#include <algorithm>

Biome::Biome() = default;
// Defined here because the unique_ptr members need the complete Geome and PlacementRule types,
// which the header only forward-declares.
Biome::~Biome() = default;

void Biome::parseString(const std::wstring& key, const std::wstring& value) {
    static const KeyRow<Biome, std::wstring> names[] = {
        {L"depositSet", &Biome::depositSetName},
        {L"dayAmbiance", &Biome::dayAmbiance},
        {L"nightAmbiance", &Biome::nightAmbiance},
        {L"geome", &Biome::geomeName},
        {L"skyState", &Biome::skyState},
    };
    assignByKey(*this, names, key, value);
}

void Biome::parseNumber(const std::wstring& key, double value) {
    if (key == L"mainMaterialStrength")
        mainMaterialStrength = static_cast<float>(value);
}

void Biome::parseBlock(DataBlock* block, MaterialLookup* lookup) {
    if (!block)
        return;
    // The name is set first because the layer error message and getCustomMaterial both use it.
    name = block->name;
    processKeys(*block, *this);

    if (DataBlock* rules = block->findChild(L"PlacementRules")) {
        for (const auto& child : rules->children) {
            auto rule = std::make_unique<PlacementRule>();
            rule->name = child->name;
            rule->parseBlock(child.get());
            placementRules.push_back(std::move(rule));
        }
    }

    if (DataBlock* layers = block->findChild(L"MaterialLayers")) {
        // Layers stack downward in the order they are read: thicknesses 5 and 10 give starts 0 and
        // 5, and leave layerDepth at 15. A layer with an unknown material does not advance the
        // depth, so the next one closes the gap.
        layers->numberCallback = [this, lookup](const std::wstring& materialName, double thickness) {
            Material* m = lookup ? lookup->findMaterial(materialName) : nullptr;
            if (!m) {
                DebugOutput::getInstance()->printChannelPriority(
                    eDebugChannelGeneration, ePriorityError,
                    L"Invalid material %s, specified in the layers for biome %s. Skipping!\n", materialName.c_str(),
                    name.c_str());
                return;
            }
            const int32_t t = truncToInt32(thickness);
            materialLayers.push_back(MaterialLayer{m->index, layerDepth, t});
            // Adding in double and converting back saturates at the int32 limits, where an int32
            // sum could overflow.
            layerDepth = truncToInt32(static_cast<double>(layerDepth) + t);
        };
        layers->process();
    }

    if (DataBlock* list = block->findChild(L"Materials"))
        parseMaterials(list, lookup);
    if (DataBlock* lighting = block->findChild(L"Lighting"))
        parseLighting(lighting);
}

void Biome::parseMaterials(DataBlock* block, MaterialLookup* lookup) {
    block->lineCallback = [this, lookup](const std::wstring& line) {
        if (Material* m = lookup ? lookup->findMaterial(line) : nullptr)
            materials.push_back(m);
    };
    block->process();
    // Sections come after the plain lines, so a modified material becomes the main one,
    // materials[0], only when no plain line resolved to a material.
    for (const auto& section : block->children)
        parseModifiedSection(section.get(), lookup);
}

void Biome::parseModifiedSection(DataBlock* section, MaterialLookup* lookup) {
    // Captured by value in the callbacks below, because they stay stored in the section after this
    // function returns.
    auto current = [this]() -> Material* {
        if (!currentModifiedMaterial)
            DebugOutput::getInstance()->printChannelPriority(
                eDebugChannelMaterialSystem, ePriorityError,
                L"Material variable added to a ModifiedMaterial section prior to the base material being set!\n");
        return currentModifiedMaterial;
    };
    section->stringCallback = [this, lookup, current](const std::wstring& key, const std::wstring& value) {
        if (key == L"baseMaterial") {
            // baseMaterial has to precede the keys that modify it. A base that cannot be resolved
            // sets the pointer to null, so the keys after it are reported and dropped instead of
            // changing the previous section's material.
            currentModifiedMaterial = lookup ? lookup->getCustomMaterial(value, name) : nullptr;
            if (currentModifiedMaterial)
                materials.push_back(currentModifiedMaterial);
            return;
        }
        if (Material* m = current())
            m->parseString(key, value);
    };
    section->numberCallback = [current](const std::wstring& key, double value) {
        if (Material* m = current())
            m->parseNumber(key, value);
    };
    section->vec3Callback = [current](const std::wstring& key, float x, float y, float z) {
        if (Material* m = current())
            m->parseVector3(key, x, y, z);
    };
    section->process();
}

void Biome::parseLighting(DataBlock* block) {
    // A missing parent or child block leaves the defaults in place. Colors are given on a 0 to 255
    // scale, so 51 is stored as 0.2; a null intensity pointer means the key is ignored, as for
    // directional light.
    auto readPair = [](DataBlock* parent, const wchar_t* childName, glm::vec3& color, float* intensity) {
        DataBlock* child = parent ? parent->findChild(childName) : nullptr;
        if (!child)
            return;
        child->vec3Callback = [&color](const std::wstring& key, float x, float y, float z) {
            if (key == L"color")
                color = glm::vec3(x, y, z) / 255.0f;
        };
        child->numberCallback = [intensity](const std::wstring& key, double value) {
            if (intensity && key == L"intensity")
                *intensity = static_cast<float>(value);
        };
        child->process();
    };
    DataBlock* ambient = block->findChild(L"Ambient");
    readPair(ambient, L"Day", dayAmbientColor, &dayAmbientIntensity);
    readPair(ambient, L"Night", nightAmbientColor, &nightAmbientIntensity);
    DataBlock* directional = block->findChild(L"Directional");
    readPair(directional, L"Day", dayDirectionalColor, nullptr);
    readPair(directional, L"Night", nightDirectionalColor, nullptr);
}

void Biome::initialize(TerrainGenerator* generator) {
    for (auto& rule : placementRules)
        rule->initialize(generator);
    // Without a generator or a deposit set name the link is null, so users of depositSet must
    // allow for that.
    depositSet = (generator && !depositSetName.empty()) ? generator->findDepositSet(depositSetName) : nullptr;
}

void Biome::makeFallback(MaterialLookup* lookup) {
    name = L"Fallback Biome";
    ownedGeome = std::make_unique<Geome>();
    // geome does not own its target; pointing it at ownedGeome lets readers use the same field for
    // fallback and ordinary biomes.
    geome = ownedGeome.get();
    materials.clear();
    materialLayers.clear();
    if (Material* rock = lookup ? lookup->findMaterial(L"Rock") : nullptr) {
        materials.push_back(rock);
        materialLayers.push_back(MaterialLayer{rock->index, 0, 100});
    }
}

const Material* Biome::chooseMaterial(const glm::dvec3& p, const glm::vec3& n, uint8_t code) const {
    const Material* caveMaterials[2];
    const Material* const* candidates = materials.data();
    size_t count = materials.size();

    // Code 254 prefers the biome's own cave and falls back to the first world cave; code 253 looks
    // only at the world caves. With no cave found, the biome's ground materials remain the
    // candidates.
    const Cave* cave = nullptr;
    if (code == 254 && geome && geome->cave)
        cave = geome->cave;
    else if ((code == 253 || code == 254) && worldCaves && !worldCaves->empty())
        cave = worldCaves->front();
    if (cave) {
        // A cave replaces the ground list completely, so one whose wall and floor are both
        // unresolved ends in the null return below.
        count = 0;
        if (cave->wall)
            caveMaterials[count++] = cave->wall;
        if (cave->floor)
            caveMaterials[count++] = cave->floor;
        candidates = caveMaterials;
    }
    if (count == 0)
        return nullptr;

    // This is the normal's dot product with the y axis, so minAngle and maxAngle are compared with
    // a cosine, not with degrees. For a unit normal, level ground gives 1, a vertical wall 0 and a
    // ceiling -1.
    const float up = 0.0f * n.x + n.y + 0.0f * n.z;
    const Material* result = candidates[0];
    float s0 = mainMaterialStrength;
    // Outside its slope or height range the main material keeps only a token strength: almost any
    // positive score displaces it, yet it is still returned when no other candidate scores.
    if (up < result->minAngle || up > result->maxAngle || p.y < result->minHeight || p.y > result->maxHeight)
        s0 = 0.00001f;

    double best = 0.0;
    for (size_t i = 1; i < count; ++i) {
        const Material* m = candidates[i];
        if (!m || up < m->minAngle || up > m->maxAngle)
            continue;
        float g = 1.0f;
        // Height limits fade out over 15 units instead of cutting off: 6 units beyond a limit
        // gives g = 0.6, and 15 or more gives 0. The slope limits above are hard.
        if (p.y < m->minHeight || p.y > m->maxHeight) {
            const double gap = p.y < m->minHeight ? m->minHeight - p.y : p.y - m->maxHeight;
            const float d = std::clamp(static_cast<float>(gap), 0.0f, 15.0f);
            g = 1.0f - d / 15.0f;
        }
        const double o = m->noiseOffset;
        const double noise = fractalNoise2D(static_cast<double>(1.0f / m->placementSize[0]) * (o + p.x),
                                            static_cast<double>(1.0f / m->placementSize[2]) * (o + p.z),
                                            m->placementStep, m->placementLacunarity, m->placementOctaves);
        // The noise is shifted by 0.5 and clamped before the fade. With noise 0.1, g = 0.6 and
        // clamp limits that do not bite, the score is 0.36, which loses to the default main
        // strength of 0.5.
        const double u = g * std::min(std::max(m->placementClampMin, noise + 0.5), m->placementClampMax);
        // A score equal to the main strength wins, but a tie between two later candidates keeps
        // the earlier one.
        if (u >= s0 && u > best) {
            result = m;
            best = u;
        }
    }
    return result;
}
