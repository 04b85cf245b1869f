// Morph models, one object per draw. Morphable parts take position and
// normal from the object's deformed vertices ("m_instanceBuffer", the part
// starting at "m_vertexOffset") and the rest from their IntrinsicVertex
// records; plain parts are ordinary skinned vertices. Both are skinned and
// placed as in skinning.hlsl. Passes: morph parts 0 geometry, 1 with glow
// maps, 2 held (drawn with depth test always); plain parts 3 geometry, 4 with
// glow maps, 5 held.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/skinning.hlsl"
#include "Shaders/morphRecords.hlsl"

StructuredBuffer<MorphVertex> m_instanceBuffer : register(t2);

struct IntrinsicVertex
{
    float3 tangent : TANGENT;
    float3 bitangent : BINORMAL;
    float2 uv : TEXCOORD0;
    float material : TEXCOORD1;
    float4 weights : BLENDWEIGHT;
    int4 bones : BLENDINDICES;
};

// Untextured meshes take their colour from the face's material index.
static const float3 kMorphMaterialColors[8] = {{0.78, 0.6, 0.45}, {0.3, 0.45, 0.25}, {0.45, 0.32, 0.2}, {0.55, 0.55, 0.6}, {0.85, 0.8, 0.55}, {0.35, 0.35, 0.4}, {0.6, 0.25, 0.2}, {0.9, 0.9, 0.9}};

SkinnedOut morphVS(IntrinsicVertex v, uint id : SV_VertexID)
{
    MorphVertex d = m_instanceBuffer[m_vertexOffset + int(id)];
    return skinAndPlace(float3(d.px, d.py, d.pz), float3(d.nx, d.ny, d.nz), v.weights, v.bones, v.uv, v.material);
}

GBufferOut morphPS(SkinnedOut i)
{
    return toGBuffer(i, skinnedAlbedo(i, kMorphMaterialColors));
}

GBufferOut morphGlowPS(SkinnedOut i)
{
    return toGBuffer(i, withGlow(i, skinnedAlbedo(i, kMorphMaterialColors)));
}

passes
{
    pass Morph
    {
        VS: morphVS
        PS: morphPS
    }
    pass MorphGlow
    {
        VS: morphVS
        PS: morphGlowPS
    }
    pass MorphHeld
    {
        VS: morphVS
        PS: morphPS
    }
    pass Plain
    {
        VS: skinnedVS
        PS: morphPS
    }
    pass PlainGlow
    {
        VS: skinnedVS
        PS: morphGlowPS
    }
    pass PlainHeld
    {
        VS: skinnedVS
        PS: morphPS
    }
}
