#include "environment/Billboard.h"

#include <cmath>
#include <limits>

float Billboard::cutReach() const {
    // A mip-point sample takes the nearest level: level L or finer while
    // log2(texels a pixel) stays under L + 0.5.
    if (cutLevel < 0 || cellTexels <= 0.0f)
        return 0.0f;
    if (cutLevel >= 64)
        return std::numeric_limits<float>::max();
    return std::exp2(float(cutLevel) + 0.5f) / cellTexels;
}

void Billboard::addInstances(const glm::dvec3& position, float spare, float rotation, float scale,
                             const int32_t voxel[3]) {
    // A bad count in the file must not make a billion quads.
    const int32_t sections = crossSections < 1 ? 1 : (crossSections > 16 ? 16 : crossSections);
    for (int32_t i = 0; i < sections; ++i) {
        const float a = 3.1415927f / float(sections) * float(i);
        const glm::dvec3 d(-std::sin(a), 0.0, std::cos(a));
        BillboardInstance b;
        b.position = (i % 2 == 0) ? position - d * double(crossSpacing) : position + d * double(crossSpacing);
        b.spare = spare;
        b.rotation = rotation;
        b.crossAngle = a;
        b.scale = scale;
        for (int k = 0; k < 3; ++k)
            b.voxel[k] = voxel[k];
        instances.push_back(b);
    }
}
