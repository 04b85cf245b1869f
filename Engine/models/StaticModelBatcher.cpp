/*
 * Turns a list of model instances into batches of GPU records with positions relative to the
 * camera. Both public calls run the same loop, gather, and differ in the test they pass to it:
 * forDraw rejects what lies behind the viewer, forShadows works out which cascades an object falls
 * in. Records and models are appended together, so one index serves both lists of a batch.
 */
#include "models/StaticModelBatcher.h"
#include "gameplay/IObjectModel.h"
#include "models/Model.h"
#include "render/Frustum.h"
#include <glm/geometric.hpp>

namespace {
InstanceRecord recordOf(const ModelInstance& o, const glm::vec3& relative) {
    InstanceRecord r;
    r.position[0] = relative.x, r.position[1] = relative.y, r.position[2] = relative.z;
    r.rotation[0] = o.rotation.x, r.rotation[1] = o.rotation.y, r.rotation[2] = o.rotation.z,
    r.rotation[3] = o.rotation.w;
    r.scale = o.scale;
    return r;
}

// The kind is checked before the cast; an instance with no model or one of another kind gives null
// and is skipped by gather.
const Model* staticModel(const ModelInstance& o) {
    return o.model && o.model->getModelKind() == eModelKindStatic ? static_cast<const Model*>(o.model) : nullptr;
}

// accept decides whether an object is kept and may fill in its cascade mask, which stays 0 if
// untouched. Order within the group is preserved, and 2500 accepted objects make batches of 1024,
// 1024 and 452.
template <class Accept>
std::vector<StaticModelBatcher::Batch> gather(const std::vector<ModelInstance>& group, const glm::dvec3& camera,
                                              Accept accept) {
    std::vector<StaticModelBatcher::Batch> batches;
    StaticModelBatcher::Batch current;
    for (const ModelInstance& o : group) {
        const Model* model = staticModel(o);
        if (!o.shouldRender || !model)
            continue;
        // The difference is taken in double before narrowing, so large world coordinates do not
        // cost precision.
        glm::vec3 relative = glm::vec3(o.position - camera);
        uint32_t mask = 0;
        if (!accept(o, relative, mask))
            continue;
        // Marked only once it is known to be drawn: marking before the skip
        // tests gave the index to the next object drawn.
        if (o.aimed)
            current.hovered = int32_t(current.records.size());
        InstanceRecord r = recordOf(o, relative);
        r.cascadeMask = mask;
        current.records.push_back(r);
        current.models.push_back(model);
        if (current.records.size() == StaticModelBatcher::kBatchSize) {
            batches.push_back(std::move(current));
            // Moving leaves plain integers such as hovered unchanged, so without this reset the
            // next batch would inherit the aimed index of the last one.
            current = {};
        }
    }
    if (!current.records.empty())
        batches.push_back(std::move(current));
    return batches;
}
}  // namespace

std::vector<StaticModelBatcher::Batch> StaticModelBatcher::forDraw(const std::vector<ModelInstance>& group,
                                                                   const glm::dvec3& camera, const glm::vec3& forward) {
    // A centre 3 units behind the camera is dropped with radius 2 (9 > 4) but kept with radius 5
    // (9 < 25), since that sphere reaches around the camera.
    return gather(group, camera, [&](const ModelInstance& o, const glm::vec3& p, uint32_t&) {
        glm::vec3 centre = p + glm::vec3(o.boundingSphere);
        float r = o.boundingSphere.w;
        bool behind = glm::dot(centre, forward) < 0.0f;
        bool outside = glm::dot(centre, centre) > r * r;
        return !(behind && outside);
    });
}

std::vector<StaticModelBatcher::Batch> StaticModelBatcher::forShadows(const std::vector<ModelInstance>& group,
                                                                      const glm::dvec3& camera,
                                                                      const std::vector<Cascade>& cascades) {
    // The first object's flag decides for the whole group.
    if (group.empty() || !group[0].castsShadows)
        return {};
    return gather(group, camera, [&](const ModelInstance& o, const glm::vec3& p, uint32_t& mask) {
        glm::vec3 centre = p + glm::vec3(o.boundingSphere);
        float r = o.boundingSphere.w;
        // The mask has 32 bits, so cascades past the 32nd are not tested. An object in cascades 0
        // and 2 gets mask 5; one smaller than a cascade's minRadius is left out of that cascade.
        for (size_t i = 0; i < cascades.size() && i < 32; ++i)
            if (r >= cascades[i].minRadius && cascades[i].frustum && cascades[i].frustum->intersectsSphere(centre, r))
                mask |= 1u << i;
        return mask != 0;
    });
}
