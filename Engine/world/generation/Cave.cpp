/*
 * Fills one cave's parameters from a data block, then turns its two material names into pointers.
 * The parse methods sort keys by value type, and keys they do not know are ignored. initialize
 * must follow parsing, because it looks up whatever names are stored by then.
 */
#include "world/generation/Cave.h"
#include "world/generation/GenerationValues.h"
#include "world/generation/MaterialLookup.h"
#include "world/generation/TerrainGenerator.h"
#include "core/DataBlock.h"
#include "core/KeyTable.h"

Cave::Cave() = default;
Cave::~Cave() = default;

void Cave::parseBlock(DataBlock* block) {
    if (!block)
        return;
    name = block->name;
    // Set before processKeys runs the block, so that vector keys reach parseVector3.
    block->vec3Callback = [this](const std::wstring& k, float x, float y, float z) { parseVector3(k, x, y, z); };
    processKeys(*block, *this);
}

void Cave::parseString(const std::wstring& key, const std::wstring& value) {
    static const KeyRow<Cave, std::wstring> names[] = {
        {L"wallMaterial", &Cave::wallMaterial},
        {L"floorMaterial", &Cave::floorMaterial},
        {L"caveFunction", &Cave::caveFunction},
    };
    assignByKey(*this, names, key, value);
}

void Cave::parseNumber(const std::wstring& key, double value) {
    static const KeyRow<Cave, double> sizes[] = {
        {L"depthBelowSurface", &Cave::depthBelowSurface},
        {L"spacing", &Cave::spacing},
        {L"horizontalAmplitude", &Cave::horizontalAmplitude},
        {L"horizontalFrequency", &Cave::horizontalFrequency},
        {L"verticalAmplitude", &Cave::verticalAmplitude},
        {L"verticalFrequency", &Cave::verticalFrequency},
        {L"minRadius", &Cave::minRadius},
        {L"maxRadius", &Cave::maxRadius},
    };
    static const KeyRow<Cave, int32_t> depths[] = {
        {L"minCavernDepth", &Cave::minCavernDepth},
        {L"maxCavernDepth", &Cave::maxCavernDepth},
    };
    // The first table that knows the key ends the search. Depths are cut toward zero, so 99.9
    // becomes 99, and out-of-range values saturate.
    if (assignByKey(*this, sizes, key, value) || assignByKey(*this, depths, key, truncToInt32(value)))
        return;
    if (key == L"roughness")
        roughness = octaveCount(value);
    else if (key == L"cavernFrequency")
        cavernFrequency = static_cast<float>(value);
}

void Cave::parseVector3(const std::wstring& key, float x, float y, float z) {
    if (key == L"cavernSize") {
        cavernSize[0] = x;
        cavernSize[1] = y;
        cavernSize[2] = z;
    }
}

void Cave::initialize(TerrainGenerator* generator) {
    MaterialLookup* lookup = generator ? generator->getMaterials() : nullptr;
    // An unknown name or a missing generator leaves null, which Biome::chooseMaterial skips when
    // it lists cave materials.
    wall = lookup ? lookup->findMaterial(wallMaterial) : nullptr;
    floor = lookup ? lookup->findMaterial(floorMaterial) : nullptr;
}
