// Morph models, one object per draw. Morphable parts take position and
// normal from the object's deformed vertices ("m_instanceBuffer", the part
// starting at "m_vertexOffset") and the rest from their IntrinsicVertex
// records; plain parts are ordinary skinned vertices. Both are skinned by the
// object's bone palette, then scaled, rotated and placed relative to the
// camera. Passes: morph parts 0 geometry, 1 with glow maps, 2 held (drawn
// with depth test always); plain parts 3 geometry, 4 with glow maps, 5 held.
#include "Shaders/frameConstants.hlsl"

Texture2DArray DiffuseMaps : register(t0);
Texture2DArray GlowMaps : register(t1);

struct MorphVertex
{
    float px;
    float py;
    float pz;
    float nx;
    float ny;
    float nz;
};

StructuredBuffer<MorphVertex> m_instanceBuffer : register(t2);

cbuffer MorphModelParams : register(b2)
{
    float3 position;
    float scale;
    float4 rotation;
    int4 diffidxs[2];
    int4 normidxs[2];
    int4 specidxs[2];
    int4 glowidxs[2];
    uint texturedMaps;
    int m_vertexOffset;
    uint morphPad0;
    uint morphPad1;
    float4x4 m_transforms[128];
};

struct IntrinsicVertex
{
    float3 tangent : TANGENT;
    float3 bitangent : BINORMAL;
    float2 uv : TEXCOORD0;
    float material : TEXCOORD1;
    float4 weights : BLENDWEIGHT;
    int4 bones : BLENDINDICES;
};

struct PlainVertex
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 bitangent : BINORMAL;
    float2 uv : TEXCOORD0;
    float material : TEXCOORD1;
    float4 weights : BLENDWEIGHT;
    int4 bones : BLENDINDICES;
};

struct MorphOut
{
    float4 position : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    nointerpolation float material : TEXCOORD1;
};

struct GBufferOut
{
    float4 albedo : SV_Target0;
    float2 normal : SV_Target1;
};

// Untextured meshes take their colour from the face's material index.
static const float3 kMorphMaterialColors[8] = {{0.78, 0.6, 0.45}, {0.3, 0.45, 0.25}, {0.45, 0.32, 0.2}, {0.55, 0.55, 0.6}, {0.85, 0.8, 0.55}, {0.35, 0.35, 0.4}, {0.6, 0.25, 0.2}, {0.9, 0.9, 0.9}};

float3 rotateMorphByQuaternion(float4 q, float3 v)
{
    float3 t = 2 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}

float2 encodeMorphNormal(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 e = n.xy;
    if (n.z < 0)
    {
        e = (1 - abs(n.yx)) * float2(n.x >= 0 ? 1 : -1, n.y >= 0 ? 1 : -1);
    }
    return e;
}

float4x4 morphBoneAt(int index)
{
    return m_transforms[clamp(index, 0, 127)];
}

MorphOut skinAndPlace(float3 pos, float3 nrm, float4 weights, int4 bones, float2 uv, float material)
{
    float total = weights.x + weights.y + weights.z + weights.w;
    float4 p = float4(pos, 1);
    float4 n = float4(nrm, 0);
    float4 sp = p;
    float4 sn = n;
    if (total > 0)
    {
        float4 w = weights / total;
        sp = mul(p, morphBoneAt(bones.x)) * w.x + mul(p, morphBoneAt(bones.y)) * w.y + mul(p, morphBoneAt(bones.z)) * w.z + mul(p, morphBoneAt(bones.w)) * w.w;
        sn = mul(n, morphBoneAt(bones.x)) * w.x + mul(n, morphBoneAt(bones.y)) * w.y + mul(n, morphBoneAt(bones.z)) * w.z + mul(n, morphBoneAt(bones.w)) * w.w;
    }
    float3 world = rotateMorphByQuaternion(rotation, sp.xyz * scale) + position;
    MorphOut o;
    o.position = mul(float4(world, 1), m_projectionViewMatrix);
    o.normal = rotateMorphByQuaternion(rotation, sn.xyz);
    o.uv = uv;
    o.material = material;
    return o;
}

MorphOut morphVS(IntrinsicVertex v, uint id : SV_VertexID)
{
    MorphVertex d = m_instanceBuffer[m_vertexOffset + int(id)];
    return skinAndPlace(float3(d.px, d.py, d.pz), float3(d.nx, d.ny, d.nz), v.weights, v.bones, v.uv, v.material);
}

MorphOut plainVS(PlainVertex v)
{
    return skinAndPlace(v.position, v.normal, v.weights, v.bones, v.uv, v.material);
}

float3 morphAlbedo(MorphOut i)
{
    if ((texturedMaps & 1) != 0)
    {
        return DiffuseMaps.Sample(TrilinearSampler, float3(i.uv, float(diffidxs[0].x))).rgb;
    }
    int m = clamp(int(i.material + 0.5), 0, 63) % 8;
    return kMorphMaterialColors[m];
}

GBufferOut finish(MorphOut i, float3 c)
{
    GBufferOut o;
    o.albedo = float4(c, 1);
    float3 n = i.normal;
    if (dot(n, n) <= 0)
    {
        n = float3(0, 1, 0);
    }
    o.normal = encodeMorphNormal(normalize(n));
    return o;
}

GBufferOut morphPS(MorphOut i)
{
    return finish(i, morphAlbedo(i));
}

GBufferOut morphGlowPS(MorphOut i)
{
    float3 c = morphAlbedo(i);
    if ((texturedMaps & 4) != 0 && glowidxs[0].x > 0)
    {
        c += GlowMaps.Sample(TrilinearSampler, float3(i.uv, float(glowidxs[0].x))).rgb * m_emissiveIntensity;
    }
    return finish(i, c);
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
        VS: plainVS
        PS: morphPS
    }
    pass PlainGlow
    {
        VS: plainVS
        PS: morphGlowPS
    }
    pass PlainHeld
    {
        VS: plainVS
        PS: morphPS
    }
}
