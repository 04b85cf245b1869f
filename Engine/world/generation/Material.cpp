/*
 * Fills a terrain material from a parsed data block, one key at a time, with parseBlock in charge
 * and the values arriving by callback. The string and number methods first try a table of member
 * pointers, then the few keys that need converting. A key that matches nothing changes nothing, so
 * absent keys keep the header's defaults. Foliage entries are read last, from a nested list.
 */
#include "world/generation/Material.h"
#include "world/generation/GenerationValues.h"
#include "core/DataBlock.h"
#include "core/KeyTable.h"
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_real_distribution.hpp>

float Material::defaultNoiseOffset() {
    // Drawn once, on the first call; the initialisation of a local static is thread-safe, and
    // later calls only read the result.
    static const float offset = [] {
        boost::random::mt19937 engine(100);
        boost::random::uniform_real_distribution<float> dist(0.0f, 50000.0f);
        return dist(engine);
    }();
    return offset;
}

Material::Material() : noiseOffset(defaultNoiseOffset()) {}
// Memberwise, so a copy keeps the source's index, name, noise offset and billboards;
// MaterialTable::getCustomMaterial then changes only customName.
Material::Material(const Material& other) = default;
Material::~Material() = default;

void Material::parseString(const std::wstring& key, const std::wstring& value) {
    static const KeyRow<Material, std::wstring> names[] = {
        {L"name", &Material::name},
        {L"diffuseFile", &Material::diffuseFile},
        {L"normalFile", &Material::normalFile},
        {L"glowFile", &Material::glowFile},
        {L"displacementFile", &Material::displacementFile},
        {L"carvedMaterial", &Material::carvedMaterial},
    };
    // A key found in the table is finished here, so only materialType reaches the comparisons
    // below. They are case-sensitive, and an unknown word sets eMaterialNone.
    if (assignByKey(*this, names, key, value) || key != L"materialType")
        return;
    if (value == L"Natural")
        materialType = eMaterialNatural;
    else if (value == L"Artificial")
        materialType = eMaterialArtificial;
    else if (value == L"Vegetation")
        materialType = eMaterialVegetation;
    else
        materialType = eMaterialNone;
}

void Material::parseNumber(const std::wstring& key, double value) {
    static const KeyRow<Material, float> angles[] = {
        {L"minAngle", &Material::minAngle},
        {L"maxAngle", &Material::maxAngle},
    };
    static const KeyRow<Material, double> placement[] = {
        {L"placementStep", &Material::placementStep},
        {L"placementLacunarity", &Material::placementLacunarity},
        {L"placementClampMin", &Material::placementClampMin},
        {L"placementClampMax", &Material::placementClampMax},
        {L"maxHeight", &Material::maxHeight},
        {L"minHeight", &Material::minHeight},
    };
    if (assignByKey(*this, angles, key, value) || assignByKey(*this, placement, key, value))
        return;
    // These values are converted before they are stored: a textureScale of 4 becomes an
    // inverseTextureScale of 0.25.
    if (key == L"placementOctaves")
        placementOctaves = octaveCount(value);
    else if (key == L"textureScale")
        inverseTextureScale = 1.0f / static_cast<float>(value);
    else if (key == L"quality")
        quality = truncToInt32(value);
}

void Material::parseVector3(const std::wstring& key, float x, float y, float z) {
    if (key == L"placementSize") {
        placementSize[0] = x;
        placementSize[1] = y;
        placementSize[2] = z;
    }
}

void Material::parseBillboardNumber(const std::wstring& key, double value) {
    if (billboards.empty())
        return;
    static const KeyRow<MaterialBillboard, float> rows[] = {
        {L"billboardMinAngle", &MaterialBillboard::billboardMinAngle},
        {L"billboardMaxAngle", &MaterialBillboard::billboardMaxAngle},
        {L"billboardDensity", &MaterialBillboard::billboardDensity},
        {L"billboardMinScale", &MaterialBillboard::billboardMinScale},
        {L"billboardMaxScale", &MaterialBillboard::billboardMaxScale},
        {L"billboardVerticalOffset", &MaterialBillboard::billboardVerticalOffset},
    };
    assignByKey(billboards.back(), rows, key, value);
}

void Material::parseBlock(DataBlock* block) {
    if (!block)
        return;
    // Set before the keys are processed so that placementSize reaches parseVector3. The lambda
    // holds a bare this and must not run once the material is gone.
    block->vec3Callback = [this](const std::wstring& k, float x, float y, float z) { parseVector3(k, x, y, z); };
    processKeys(*block, *this);

    DataBlock* list = block->findChild(L"Billboards");
    if (!list)
        return;
    for (const auto& child : list->children) {
        MaterialBillboard entry;
        entry.name = child->name;
        // Appended before its keys are read, because parseBillboardNumber writes to
        // billboards.back() and drops the value when the list is empty.
        billboards.push_back(entry);
        child->numberCallback = [this](const std::wstring& k, double v) { parseBillboardNumber(k, v); };
        child->process();
    }
}
