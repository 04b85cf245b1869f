/*
 * Lends the manager's point lights out as handles that write straight through to the light behind
 * them. Adding makes the light and its handle in one step and files both under `held`; removal and
 * lookup search that list by address, and destruction returns what is still in it.
 */
#include "app/session/LightManagerPointLights.h"

#include <algorithm>

#include "render/LightManager.h"
#include "render/PointLight.h"

class LightManagerPointLights::Handle : public IPointLight {
public:
    explicit Handle(PointLight* light) : light(light) {}
    void setPosition(const glm::dvec3& position) override { light->position = position; }
    void setRadius(float radius) override { light->radius = radius; }
    void setColor(const glm::vec3& color) override { light->color = color; }

    PointLight* const light;
};

LightManagerPointLights::LightManagerPointLights(LightManager& manager) : manager(manager) {}

LightManagerPointLights::~LightManagerPointLights() {
    for (const auto& handle : held)
        manager.removePointLight(handle->light);
}

IPointLight* LightManagerPointLights::addPointLight(const glm::dvec3& position, float radius, const glm::vec3& color) {
    // Objects never change the intensity: every light shines at 1.
    PointLight* light = manager.addPointLightAt(position, radius, color, 1.0f);
    held.push_back(std::make_unique<Handle>(light));
    return held.back().get();
}

void LightManagerPointLights::removeLight(IPointLight* light) {
    // The pointer is compared and not followed, so one whose handle is already gone simply finds
    // no match.
    auto it = std::find_if(held.begin(), held.end(), [light](const auto& h) { return h.get() == light; });
    if (it == held.end())
        return;
    // The light goes back first, since erasing destroys the handle that knows its address.
    manager.removePointLight((*it)->light);
    held.erase(it);
}

const PointLight* LightManagerPointLights::lightOf(const IPointLight* handle) const {
    for (const auto& h : held)
        if (h.get() == handle)
            return h->light;
    return nullptr;
}
