/*
 * Holds the values of one particle kind, with defaults that stand for each key its block leaves
 * out. ParticleLibrary fills it while parsing and copies most of it into the record the shaders
 * read.
 */
#pragma once
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

// One particle kind of the library, as read from "FX/Particles/".
struct ParticleDefinition {
    std::wstring name = L"NULL";
    std::wstring texturePath = L"FX/Textures/NULLPART.tga";
    std::wstring normalMapPath = L"FX/Textures/NULLNORMAL.tga";
    // Position in the library's list and in its records; 0 is the null kind.
    uint32_t libraryIndex = 0;
    uint16_t textureSize = 256;
    float elasticity = 0.0f;
    glm::vec3 addColor{0.0f};
    glm::vec3 multiplyColor{1.0f};
    float rotationSpeed = 0.0f;  // radians per second
    glm::vec3 scaling{1.0f};
    float scalingVariance = 0.0f;
    glm::vec3 scalingSpeed{0.0f};
    glm::vec3 acceleration{0.0f};
    float maxAge = 0.0f;
    float ageVariance = 0.0f;
    float ageToStartFading = 1.0f;
    float ageToStartShrinking = 1.0f;
    float fadeInAge = 0.0f;
    float growInAge = 0.0f;
    float speedCap = 100.0f;
    int32_t blend = 0;  // 0 additive, 1 default
    int32_t orientation = 0;
    // The name NULL means no switch; otherwise build() looks up switchIndex from it.
    std::wstring switchName = L"NULL";
    uint32_t switchIndex = 0;
};
