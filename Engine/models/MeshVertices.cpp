/*
 * Copies a vertex's tangents, uv, material and skinning data, leaving out the position and normal
 * that deformation rewrites.
 */
#include "models/MeshVertices.h"

IntrinsicVertex IntrinsicVertex::from(const AnimatedMeshVertex& v) {
    IntrinsicVertex out;
    out.tangent = v.tangent;
    out.bitangent = v.bitangent;
    out.uv = v.uv;
    out.material = v.material;
    out.weights = v.weights;
    for (int i = 0; i < 4; ++i)
        out.bones[i] = v.bones[i];
    return out;
}
