// Skinned models, one object per draw (the skinning is in skinning.hlsl).
// Passes: 0 geometry, 1 held (the same, drawn by the engine with depth test
// always), 2 geometry with glow maps.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/skinning.hlsl"

// Untextured meshes take their colour from the material number of each face
// (numbered in the order the mesh's materials first appear).
static const float3 kMaterialColors[8] = {{0.78, 0.6, 0.45}, {0.88, 0.84, 0.7}, {0.45, 0.32, 0.2}, {0.3, 0.45, 0.25}, {0.3, 0.3, 0.34}, {0.6, 0.25, 0.2}, {0.55, 0.55, 0.6}, {0.9, 0.9, 0.9}};

GBufferOut skinnedPS(SkinnedOut i)
{
    return toGBuffer(i, skinnedAlbedo(i, kMaterialColors));
}

GBufferOut skinnedGlowPS(SkinnedOut i)
{
    return toGBuffer(i, withGlow(i, skinnedAlbedo(i, kMaterialColors)));
}

passes
{
    pass Geometry
    {
        VS: skinnedVS
        PS: skinnedPS
    }
    pass Held
    {
        VS: skinnedVS
        PS: skinnedPS
    }
    pass GeometryGlow
    {
        VS: skinnedVS
        PS: skinnedGlowPS
    }
}
