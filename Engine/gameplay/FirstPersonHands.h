#pragma once
#include "gameplay/GameObjectNoPhysics.h"

class IAnimatedObjectModel;

// The player's own hands in the first-person view: a morph model placed in
// front of the camera from its offsets, its skin palettes matching the
// character's look.
class FirstPersonHands : public GameObjectNoPhysics {
public:
    FirstPersonHands() = default;
    FirstPersonHands(const FirstPersonHands& other);
    ~FirstPersonHands() override = default;

    void parseBlock(DataBlock& block) override;
    void parseString(const std::wstring& key, const std::wstring& value) override;
    void parseNumber(const std::wstring& key, double value) override;
    void parseVector3(const std::wstring& key, float x, float y, float z) override;
    virtual void parseTextureEntry(const std::wstring& key, const std::wstring& value);

    void setPaletteBlend(float value);
    IAnimatedObjectModel* getRig() const;

    IObjectModel* morphModel = nullptr;
    glm::vec3 handOffset{0.0f};
    // Radians.
    glm::vec3 rotationOffset{0.0f};

private:
    DataBlock* currentTextureBlock = nullptr;
};
