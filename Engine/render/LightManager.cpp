/*
 * Keeps lights as heap objects behind raw pointers and flattens them each frame into two dynamic
 * buffers for the GPU. Point lights stay in double world coordinates until the upload makes them
 * camera-relative floats, while directional lights are copied unchanged. Buffer sizes follow the
 * capacity of the lists, so initialize reserves room first and update recreates a buffer only when
 * its list has outgrown it. A pointer handed out by an add method stays valid until the light is
 * removed or release runs.
 */
#include "render/LightManager.h"

#include <algorithm>
#include <cstring>

#include "core/CrtRandom.h"
#include "render/D3DGlobals.h"
#include "render/ShaderVariable.h"

LightManager::~LightManager() {
    release();
}

void LightManager::initialize() {
    // The reserve and the buffer share one count, so update has no reason to recreate the buffer
    // until the list outgrows its reserve.
    pointLights.reserve(kPointLightRoom);
    pointBuffer.create(uint32_t(kPointLightRoom), nullptr, gpu::Usage::Dynamic);
    directionalLights.reserve(kDirectionalRoom);
    directionalBuffer.create(uint32_t(kDirectionalRoom), nullptr, gpu::Usage::Dynamic);
    ambientIntensity = 0.2f;
    ambientColor = glm::vec3(1.0f);
}

PointLight* LightManager::addPointLight() {
    pointLights.push_back(new PointLight());
    return pointLights.back();
}

PointLight* LightManager::addPointLightAt(const glm::dvec3& position, float radius, const glm::vec3& color,
                                          float intensity) {
    PointLight* light = addPointLight();
    light->position = position;
    light->radius = radius;
    light->color = color;
    light->intensity = intensity;
    return light;
}

bool LightManager::removePointLight(PointLight* light) {
    // Owners hold raw pointers: a light not in the list is not ours to
    // delete (a second removal would delete it twice).
    auto it = std::find(pointLights.begin(), pointLights.end(), light);
    if (it == pointLights.end())
        return false;
    // Erasing keeps the order of the remaining lights, and with it the order of their records in
    // the buffer.
    pointLights.erase(it);
    delete light;
    return true;
}

DirectionalLight* LightManager::addDirectionalLight() {
    directionalLights.push_back(new DirectionalLight());
    return directionalLights.back();
}

// The light trades places with the first one, which keeps its other neighbours in order. An
// unknown light, or one already first, changes nothing. The front place matters because the
// renderer takes the shadow direction from it.
void LightManager::makePrimaryDirectionalLight(DirectionalLight* light) {
    auto it = std::find(directionalLights.begin(), directionalLights.end(), light);
    if (it != directionalLights.end() && it != directionalLights.begin())
        std::iter_swap(it, directionalLights.begin());
}

void LightManager::placeLightAtHit(bool pressed, const glm::dvec3& hitPoint, const glm::vec3& hitNormal) {
    if (!pressed)
        return;
    const float r1 = float(crtRand()) / 32767.0f;
    const float r2 = float(crtRand()) / 32767.0f;
    const float r3 = float(crtRand()) / 32767.0f;
    // The normal must have unit length for the offset to be 2 units: a hit at (10, 5, 0) with
    // normal (0, 1, 0) puts the light at (10, 7, 0).
    addPointLightAt(hitPoint + glm::dvec3(hitNormal) * 2.0, 20.0f, {r1, r2, r3}, 1.0f);
}

LightManager::DirectionalConstants LightManager::directionalConstants() const {
    DirectionalConstants rows;
    for (size_t i = 0; i < kDirectionalConstants; ++i) {
        // Light i fills rows 2i and 2i + 1. With one light in the list, rows 0 and 1 are its own
        // and rows 2 to 7 get the zero-intensity filler.
        const DirectionalLight* l = i < directionalLights.size() ? directionalLights[i] : nullptr;
        rows[2 * i] = l ? glm::vec4(l->direction, l->intensity) : glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
        rows[2 * i + 1] = l ? glm::vec4(l->color, 0.0f) : glm::vec4(0.0f);
    }
    return rows;
}

void LightManager::setDirectionalConstants(ShaderVariable* variable) const {
    if (!variable)
        return;
    const DirectionalConstants rows = directionalConstants();
    variable->set(rows.data(), uint32_t(sizeof rows));
}

void LightManager::update(const glm::dvec3& camera) {
    gpu::Context* context = d3dGlobals->context;
    if (!context)
        return;
    // Comparing capacity instead of size ties the costly recreation to a reallocation of the list,
    // not to each added light.
    if (pointLights.capacity() > pointBuffer.getCount())
        pointBuffer.create(uint32_t(pointLights.capacity()), nullptr, gpu::Usage::Dynamic);
    pointScratch.clear();
    for (const PointLight* l : pointLights) {
        PointLightBuffer b;
        // The subtraction is done in double before narrowing. Near 100,000,000 neighbouring floats
        // are 8 apart, so converting first would lose small offsets from the camera.
        const glm::dvec3 offset = l->position - camera;
        b.position[0] = float(offset.x);
        b.position[1] = float(offset.y);
        b.position[2] = float(offset.z);
        b.radius = l->radius;
        b.color[0] = l->color.r;
        b.color[1] = l->color.g;
        b.color[2] = l->color.b;
        b.intensity = l->intensity;
        pointScratch.push_back(b);
    }
    gpu::MappedSubresource mapped;
    // Discarding leaves the old contents undefined, so the whole list is written each time and
    // records past its end hold nothing meaningful.
    if (pointBuffer.getBuffer() && context->map(pointBuffer.getBuffer(), 0, gpu::MapType::WriteDiscard, mapped)) {
        if (!pointScratch.empty())
            std::memcpy(mapped.data, pointScratch.data(), pointScratch.size() * sizeof(PointLightBuffer));
        context->unmap(pointBuffer.getBuffer(), 0);
    }

    // The list holds pointers, so the lights are gathered into one contiguous array that a single
    // memcpy can upload.
    std::vector<DirectionalLight> records;
    records.reserve(directionalLights.size());
    for (const DirectionalLight* l : directionalLights)
        records.push_back(*l);
    if (directionalLights.capacity() > directionalBuffer.getCount())
        directionalBuffer.create(uint32_t(directionalLights.capacity()), nullptr, gpu::Usage::Dynamic);
    if (directionalBuffer.getBuffer() &&
        context->map(directionalBuffer.getBuffer(), 0, gpu::MapType::WriteDiscard, mapped)) {
        if (!records.empty())
            std::memcpy(mapped.data, records.data(), records.size() * sizeof(DirectionalLight));
        context->unmap(directionalBuffer.getBuffer(), 0);
    }
}

// The emptied lists leave a second call nothing to delete, which matters because the destructor
// runs this again after an explicit release.
void LightManager::release() {
    pointBuffer.release();
    directionalBuffer.release();
    for (PointLight* l : pointLights)
        delete l;
    pointLights.clear();
    for (DirectionalLight* l : directionalLights)
        delete l;
    directionalLights.clear();
}
