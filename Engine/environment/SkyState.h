#pragma once
#include <glm/vec3.hpp>
#include <string>
#include <vector>

class CloudType;

// One named set of sky colours and light values; colours already divided by
// 255. Numbers a file does not give stay 0.
struct SkyState {
    std::wstring name;
    glm::vec3 dayAmbientLight{0.0f};
    glm::vec3 nightAmbientLight{0.0f};
    glm::vec3 dayHorizonColor{0.0f};
    glm::vec3 daySkyColor{0.0f};
    glm::vec3 nightHorizonColor{0.0f};
    glm::vec3 nightSkyColor{0.0f};
    glm::vec3 sunColor{0.0f};
    glm::vec3 sunBloomColor{0.0f};
    glm::vec3 sunBloomHorizonColor{0.0f};
    glm::vec3 moonColor{0.0f};
    glm::vec3 moonBloomColor{0.0f};
    glm::vec3 moonBloomHorizonColor{0.0f};
    glm::vec3 cloudColorMultiplier{0.0f};
    float hardSunSize = 0.0f;
    float hardMoonSize = 0.0f;
    float cloudBrightnessModifier = 0.0f;
    float dayAmbientLightIntensity = 0.0f;
    float nightAmbientLightIntensity = 0.0f;
    float dayShadowIntensity = 0.0f;
    float nightShadowIntensity = 0.0f;
    float cloudHeight = 0.0f;
    std::vector<const CloudType*> cloudTypes;

    // The built-in "blank" state that stands in for every missing name.
    static SkyState blank();
    // a + (b - a) * w for every colour and number from dayHorizonColor to
    // nightShadowIntensity; the rest stays as in a (no cloud types).
    static SkyState blend(const SkyState& a, const SkyState& b, float w);
    // Writes one key of the state; false when the key is not one of ours.
    bool setNumber(const std::wstring& key, float value);
    bool setColor(const std::wstring& key, const glm::vec3& rgb255);
};
