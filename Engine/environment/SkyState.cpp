#include "environment/SkyState.h"

namespace {
template <typename T>
T mix(const T& a, const T& b, float w) {
    return a + (b - a) * w;
}
}

SkyState SkyState::blank() {
    SkyState s;
    s.name = L"blank";
    s.cloudColorMultiplier = glm::vec3(1.0f);
    s.hardSunSize = 50.5f;
    s.hardMoonSize = 50.5f;
    return s;
}

SkyState SkyState::blend(const SkyState& a, const SkyState& b, float w) {
    SkyState s;
    s.name = a.name;
    s.dayAmbientLight = a.dayAmbientLight;
    s.nightAmbientLight = a.nightAmbientLight;
    s.dayHorizonColor = mix(a.dayHorizonColor, b.dayHorizonColor, w);
    s.daySkyColor = mix(a.daySkyColor, b.daySkyColor, w);
    s.nightHorizonColor = mix(a.nightHorizonColor, b.nightHorizonColor, w);
    s.nightSkyColor = mix(a.nightSkyColor, b.nightSkyColor, w);
    s.sunColor = mix(a.sunColor, b.sunColor, w);
    s.sunBloomColor = mix(a.sunBloomColor, b.sunBloomColor, w);
    s.sunBloomHorizonColor = mix(a.sunBloomHorizonColor, b.sunBloomHorizonColor, w);
    s.moonColor = mix(a.moonColor, b.moonColor, w);
    s.moonBloomColor = mix(a.moonBloomColor, b.moonBloomColor, w);
    s.moonBloomHorizonColor = mix(a.moonBloomHorizonColor, b.moonBloomHorizonColor, w);
    s.cloudColorMultiplier = mix(a.cloudColorMultiplier, b.cloudColorMultiplier, w);
    s.hardSunSize = mix(a.hardSunSize, b.hardSunSize, w);
    s.hardMoonSize = mix(a.hardMoonSize, b.hardMoonSize, w);
    s.cloudBrightnessModifier = mix(a.cloudBrightnessModifier, b.cloudBrightnessModifier, w);
    s.dayAmbientLightIntensity = mix(a.dayAmbientLightIntensity, b.dayAmbientLightIntensity, w);
    s.nightAmbientLightIntensity = mix(a.nightAmbientLightIntensity, b.nightAmbientLightIntensity, w);
    s.dayShadowIntensity = mix(a.dayShadowIntensity, b.dayShadowIntensity, w);
    s.nightShadowIntensity = mix(a.nightShadowIntensity, b.nightShadowIntensity, w);
    s.cloudHeight = a.cloudHeight;
    return s;
}

bool SkyState::setNumber(const std::wstring& key, float value) {
    struct Key {
        const wchar_t* name;
        float SkyState::*field;
    };
    static const Key keys[] = {
        {L"hardSunSize", &SkyState::hardSunSize},
        {L"hardMoonSize", &SkyState::hardMoonSize},
        {L"cloudBrightnessModifier", &SkyState::cloudBrightnessModifier},
        {L"dayAmbientLightIntensity", &SkyState::dayAmbientLightIntensity},
        {L"nightAmbientLightIntensity", &SkyState::nightAmbientLightIntensity},
        {L"dayShadowIntensity", &SkyState::dayShadowIntensity},
        {L"nightShadowIntensity", &SkyState::nightShadowIntensity},
        {L"cloudHeight", &SkyState::cloudHeight},
    };
    for (const Key& k : keys)
        if (key == k.name) {
            this->*k.field = value;
            return true;
        }
    return false;
}

bool SkyState::setColor(const std::wstring& key, const glm::vec3& rgb255) {
    struct Key {
        const wchar_t* name;
        glm::vec3 SkyState::*field;
    };
    static const Key keys[] = {
        {L"dayAmbientLight", &SkyState::dayAmbientLight},
        {L"nightAmbientLight", &SkyState::nightAmbientLight},
        {L"dayHorizonColor", &SkyState::dayHorizonColor},
        {L"daySkyColor", &SkyState::daySkyColor},
        {L"nightHorizonColor", &SkyState::nightHorizonColor},
        {L"nightSkyColor", &SkyState::nightSkyColor},
        {L"sunColor", &SkyState::sunColor},
        {L"sunBloomColor", &SkyState::sunBloomColor},
        {L"sunBloomHorizonColor", &SkyState::sunBloomHorizonColor},
        {L"moonColor", &SkyState::moonColor},
        {L"moonBloomColor", &SkyState::moonBloomColor},
        {L"moonBloomHorizonColor", &SkyState::moonBloomHorizonColor},
        {L"cloudColorMultiplier", &SkyState::cloudColorMultiplier},
    };
    for (const Key& k : keys)
        if (key == k.name) {
            this->*k.field = rgb255 / 255.0f;
            return true;
        }
    return false;
}
