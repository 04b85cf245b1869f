#include "world/generation/Material.h"
#include "world/generation/GenerationValues.h"
#include "core/DataBlock.h"
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_real_distribution.hpp>

float Material::defaultNoiseOffset() {
    static const float offset = [] {
        boost::random::mt19937 engine(100);
        boost::random::uniform_real_distribution<float> dist(0.0f, 50000.0f);
        return dist(engine);
    }();
    return offset;
}

Material::Material() : noiseOffset(defaultNoiseOffset()) {}
Material::Material(const Material& other) = default;
Material::~Material() = default;

void Material::parseString(const std::wstring& key, const std::wstring& value) {
    if (key == L"name")
        name = value;
    else if (key == L"diffuseFile")
        diffuseFile = value;
    else if (key == L"normalFile")
        normalFile = value;
    else if (key == L"glowFile")
        glowFile = value;
    else if (key == L"displacementFile")
        displacementFile = value;
    else if (key == L"carvedMaterial")
        carvedMaterial = value;
    else if (key == L"materialType") {
        if (value == L"Natural")
            materialType = eMaterialNatural;
        else if (value == L"Artificial")
            materialType = eMaterialArtificial;
        else if (value == L"Vegetation")
            materialType = eMaterialVegetation;
        else
            materialType = eMaterialNone;
    }
}

void Material::parseNumber(const std::wstring& key, double value) {
    if (key == L"minAngle")
        minAngle = static_cast<float>(value);
    else if (key == L"maxAngle")
        maxAngle = static_cast<float>(value);
    else if (key == L"placementStep")
        placementStep = value;
    else if (key == L"placementLacunarity")
        placementLacunarity = value;
    else if (key == L"placementClampMin")
        placementClampMin = value;
    else if (key == L"placementClampMax")
        placementClampMax = value;
    else if (key == L"placementOctaves")
        placementOctaves = octaveCount(value);
    else if (key == L"maxHeight")
        maxHeight = value;
    else if (key == L"minHeight")
        minHeight = value;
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
    MaterialBillboard& b = billboards.back();
    const float v = static_cast<float>(value);
    if (key == L"billboardMinAngle")
        b.billboardMinAngle = v;
    else if (key == L"billboardMaxAngle")
        b.billboardMaxAngle = v;
    else if (key == L"billboardDensity")
        b.billboardDensity = v;
    else if (key == L"billboardMinScale")
        b.billboardMinScale = v;
    else if (key == L"billboardMaxScale")
        b.billboardMaxScale = v;
    else if (key == L"billboardVerticalOffset")
        b.billboardVerticalOffset = v;
}

void Material::parseBlock(DataBlock* block) {
    if (!block)
        return;
    block->stringCallback = [this](const std::wstring& k, const std::wstring& v) { parseString(k, v); };
    block->numberCallback = [this](const std::wstring& k, double v) { parseNumber(k, v); };
    block->vec3Callback = [this](const std::wstring& k, float x, float y, float z) { parseVector3(k, x, y, z); };
    block->process();

    DataBlock* list = block->findChild(L"Billboards");
    if (!list)
        return;
    for (const auto& child : list->children) {
        MaterialBillboard entry;
        entry.name = child->name;
        billboards.push_back(entry);
        child->numberCallback = [this](const std::wstring& k, double v) { parseBillboardNumber(k, v); };
        child->process();
    }
}
