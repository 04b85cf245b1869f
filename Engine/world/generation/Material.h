#pragma once
#include "core/System.h"
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

class DataBlock;

// One foliage entry of a material: a billboard kind that grows on it.
struct MaterialBillboard {
    std::wstring name;
    float billboardMinAngle = 0.9f;
    float billboardMaxAngle = 1.0f;
    float billboardDensity = 1.0f;
    float billboardMinScale = 1.0f;
    float billboardMaxScale = 1.0f;
    float billboardVerticalOffset = 0.1f;
};

// One terrain material. Its index is what a voxel stores. Created and parsed
// by a material registry before generation starts, then only read.
class Material : public System {
public:
    enum eMaterialType { eMaterialNone = 0, eMaterialNatural = 1, eMaterialArtificial = 2, eMaterialVegetation = 3 };

    Material();
    Material(const Material& other);
    Material& operator=(const Material&) = delete;
    ~Material() override;

    virtual void parseString(const std::wstring& key, const std::wstring& value);
    virtual void parseNumber(const std::wstring& key, double value);
    virtual void parseVector3(const std::wstring& key, float x, float y, float z);
    virtual void parseBillboardNumber(const std::wstring& key, double value);

    // Reads the block's keys, then the children of its "Billboards" block.
    void parseBlock(DataBlock* block);

    // The same for every material: the first draw of a uniform float in
    // [0, 50000) from a Mersenne Twister seeded with 100.
    static float defaultNoiseOffset();

    int32_t index = -1;
    int32_t materialType = eMaterialNone;
    std::wstring name;
    std::wstring customName;
    std::wstring diffuseFile;
    std::wstring normalFile;
    std::wstring glowFile;
    std::wstring displacementFile;
    float minAngle = -1.0f;
    float maxAngle = 1.0f;
    float inverseTextureScale = 1.0f;
    std::wstring carvedMaterial;
    int32_t glowIndex = 0;
    float placementSize[3] = {1.0f, 1.0f, 1.0f};
    double placementStep = 0.5;
    double placementLacunarity = 1.0;
    int32_t placementOctaves = 1;
    double placementClampMin = 0.0;
    double placementClampMax = 1.0;
    double minHeight = 0.0;
    double maxHeight = DBL_MAX;
    int32_t quality = 0;
    std::vector<MaterialBillboard> billboards;
    float noiseOffset;
};
