/*
 * Builds sky states and fills them from keyed values. Each key goes to setNumber or setColor,
 * which look it up in a table of member pointers and write the field it names; blend mixes two
 * finished states into a new one, and blank supplies a state without any file. The functions share
 * no changing data, so the only order is that states are filled before they are blended.
 */
#include "environment/SkyState.h"

namespace {
// Works for floats and glm vectors alike. w is not clamped: between 10 and 20 a w of 0.25 gives
// 12.5, and a w of 1.5 runs past the end to 25.
template <typename T>
T lerpOf(const T& a, const T& b, float w) {
    return a + (b - a) * w;
}
}

SkyState SkyState::blank() {
    SkyState s;
    s.name = L"blank";
    // Multiplying by one leaves a cloud colour as it is, where the default of zero would turn it
    // black.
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
    s.dayHorizonColor = lerpOf(a.dayHorizonColor, b.dayHorizonColor, w);
    s.daySkyColor = lerpOf(a.daySkyColor, b.daySkyColor, w);
    s.nightHorizonColor = lerpOf(a.nightHorizonColor, b.nightHorizonColor, w);
    s.nightSkyColor = lerpOf(a.nightSkyColor, b.nightSkyColor, w);
    s.sunColor = lerpOf(a.sunColor, b.sunColor, w);
    s.sunBloomColor = lerpOf(a.sunBloomColor, b.sunBloomColor, w);
    s.sunBloomHorizonColor = lerpOf(a.sunBloomHorizonColor, b.sunBloomHorizonColor, w);
    s.moonColor = lerpOf(a.moonColor, b.moonColor, w);
    s.moonBloomColor = lerpOf(a.moonBloomColor, b.moonBloomColor, w);
    s.moonBloomHorizonColor = lerpOf(a.moonBloomHorizonColor, b.moonBloomHorizonColor, w);
    s.cloudColorMultiplier = lerpOf(a.cloudColorMultiplier, b.cloudColorMultiplier, w);
    s.hardSunSize = lerpOf(a.hardSunSize, b.hardSunSize, w);
    s.hardMoonSize = lerpOf(a.hardMoonSize, b.hardMoonSize, w);
    s.cloudBrightnessModifier = lerpOf(a.cloudBrightnessModifier, b.cloudBrightnessModifier, w);
    s.dayAmbientLightIntensity = lerpOf(a.dayAmbientLightIntensity, b.dayAmbientLightIntensity, w);
    s.nightAmbientLightIntensity = lerpOf(a.nightAmbientLightIntensity, b.nightAmbientLightIntensity, w);
    s.dayShadowIntensity = lerpOf(a.dayShadowIntensity, b.dayShadowIntensity, w);
    s.nightShadowIntensity = lerpOf(a.nightShadowIntensity, b.nightShadowIntensity, w);
    s.cloudHeight = a.cloudHeight;
    return s;
}

bool SkyState::setNumber(const std::wstring& key, float value) {
    struct Key {
        const wchar_t* name;
        float SkyState::*field;
    };
    // Built once and shared by all calls. A new number can be set by key only after it gets a row
    // here, and it fades between states only with a line in blend.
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
    // name and cloudTypes have no row in either table, so their keys end in false and the caller
    // has to handle them.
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
            // Keys give 0 to 255 and the state holds 0 to 1, so 51 becomes 0.2. Nothing is
            // clamped: 510 becomes 2.
            this->*k.field = rgb255 / 255.0f;
            return true;
        }
    return false;
}
