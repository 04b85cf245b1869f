#pragma once
#include "gameplay/IMaterialCarrier.h"
#include "gameplay/PlaceableObject.h"

class Material;

// A carried item that stands for a terrain material: using it places the
// material's voxels, and digging that material gives it back.
class PlaceableMaterial : public PlaceableObject, public IMaterialCarrier {
public:
    PlaceableMaterial() = default;
    PlaceableMaterial(const PlaceableMaterial& other) = default;
    ~PlaceableMaterial() override = default;

    void parseString(const std::wstring& key, const std::wstring& value) override;
    int getMaterialIndex() const override;
    int getGlowIndex() const;

    Material* material = nullptr;
};
