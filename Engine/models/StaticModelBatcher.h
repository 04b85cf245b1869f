#pragma once
#include "models/ModelInstance.h"
#include <vector>

class Frustum;
class Model;

// Groups the instances of one static model into instanced draws of at most
// 1024, culling and marking as the static-model renderer needs. No GPU.
class StaticModelBatcher {
public:
    static constexpr size_t kBatchSize = 1024;

    struct Batch {
        std::vector<InstanceRecord> records;
        std::vector<const Model*> models;  // per record, for its texture indices
        int32_t hovered = -1;              // the aimed object's index in this batch
        int32_t selected = -1;
    };
    struct Cascade {
        const Frustum* frustum = nullptr;
        float minRadius = 0.0f;
    };

    // Objects whose bounding sphere lies behind the camera (and does not
    // hold it) are left out.
    static std::vector<Batch> forDraw(const std::vector<ModelInstance>& group, const glm::dvec3& camera,
                                      const glm::vec3& forward);
    // The cascade mask per object; objects in no cascade are left out.
    static std::vector<Batch> forShadows(const std::vector<ModelInstance>& group, const glm::dvec3& camera,
                                         const std::vector<Cascade>& cascades);
};
