#pragma once
#include <memory>
#include <vector>

#include "gameplay/IPointLights.h"

class LightManager;
struct PointLight;

// The renderer's point lights as game objects take them: each light an
// object holds is a handle over one of the manager's PointLights. Handles
// belong to this adapter; a handle it did not hand out, or one already given
// back, is ignored, so a second removal deletes nothing twice. It must
// outlive the objects that hold its lights and die before the manager (the
// lights still held then go back to the manager). Main thread only.
class LightManagerPointLights : public IPointLights {
public:
    explicit LightManagerPointLights(LightManager& manager);
    ~LightManagerPointLights() override;
    LightManagerPointLights(const LightManagerPointLights&) = delete;
    LightManagerPointLights& operator=(const LightManagerPointLights&) = delete;

    IPointLight* addPointLight(const glm::dvec3& position, float radius, const glm::vec3& color) override;
    void removeLight(IPointLight* light) override;

    size_t heldCount() const { return held.size(); }
    // The manager's light behind a handle of ours; null for any other pointer.
    const PointLight* lightOf(const IPointLight* handle) const;

private:
    class Handle;
    LightManager& manager;
    std::vector<std::unique_ptr<Handle>> held;
};
