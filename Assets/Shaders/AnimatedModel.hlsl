// Skinned models, one object per draw: up to four bones per vertex from the
// object's bone palette, then the object's scale, rotation and position
// relative to the camera. Passes: 0 geometry, 1 held (the same, drawn by the
// engine with depth test always), 2 geometry with glow maps.
#include "Shaders/frameConstants.hlsl"

Texture2DArray DiffuseMaps : register(t0);
Texture2DArray NormalMaps : register(t1);
Texture2DArray GlowMaps : register(t2);

cbuffer AnimatedModelParams : register(b2)
{
    float3 position;
    float scale;
    float4 rotation;
    int4 diffidxs[2];
    int4 normidxs[2];
    int4 specidxs[2];
    int4 glowidxs[2];
    uint texturedMaps;
    uint animatedPad0;
    uint animatedPad1;
    uint animatedPad2;
    float4x4 m_transforms[128];
};

struct SkinnedVertex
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

struct SkinnedOut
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

// Untextured meshes take their colour from the material number of each face
// (numbered in the order the mesh's materials first appear).
static const float3 kMaterialColors[8] = {{0.78, 0.6, 0.45}, {0.88, 0.84, 0.7}, {0.45, 0.32, 0.2}, {0.3, 0.45, 0.25}, {0.3, 0.3, 0.34}, {0.6, 0.25, 0.2}, {0.55, 0.55, 0.6}, {0.9, 0.9, 0.9}};

float3 rotateByQuaternion(float4 q, float3 v)
{
    float3 t = 2 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}

float2 encodeSkinnedNormal(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 e = n.xy;
    if (n.z < 0)
    {
        e = (1 - abs(n.yx)) * float2(n.x >= 0 ? 1 : -1, n.y >= 0 ? 1 : -1);
    }
    return e;
}

float4x4 boneAt(int index)
{
    return m_transforms[clamp(index, 0, 127)];
}

SkinnedOut skinnedVS(SkinnedVertex v)
{
    float total = v.weights.x + v.weights.y + v.weights.z + v.weights.w;
    float4 p = float4(v.position, 1);
    float4 n = float4(v.normal, 0);
    float4 sp = p;
    float4 sn = n;
    if (total > 0)
    {
        float4 w = v.weights / total;
        sp = mul(p, boneAt(v.bones.x)) * w.x + mul(p, boneAt(v.bones.y)) * w.y + mul(p, boneAt(v.bones.z)) * w.z + mul(p, boneAt(v.bones.w)) * w.w;
        sn = mul(n, boneAt(v.bones.x)) * w.x + mul(n, boneAt(v.bones.y)) * w.y + mul(n, boneAt(v.bones.z)) * w.z + mul(n, boneAt(v.bones.w)) * w.w;
    }
    float3 world = rotateByQuaternion(rotation, sp.xyz * scale) + position;
    SkinnedOut o;
    o.position = mul(float4(world, 1), m_projectionViewMatrix);
    o.normal = rotateByQuaternion(rotation, sn.xyz);
    o.uv = v.uv;
    o.material = v.material;
    return o;
}

float3 skinnedAlbedo(SkinnedOut i)
{
    if ((texturedMaps & 1) != 0)
    {
        return DiffuseMaps.Sample(TrilinearSampler, float3(i.uv, float(diffidxs[0].x))).rgb;
    }
    int m = clamp(int(i.material + 0.5), 0, 63) % 8;
    return kMaterialColors[m];
}

GBufferOut skinnedPS(SkinnedOut i)
{
    GBufferOut o;
    o.albedo = float4(skinnedAlbedo(i), 1);
    float3 n = i.normal;
    if (dot(n, n) <= 0)
    {
        n = float3(0, 1, 0);
    }
    o.normal = encodeSkinnedNormal(normalize(n));
    return o;
}

GBufferOut skinnedGlowPS(SkinnedOut i)
{
    GBufferOut o;
    float3 c = skinnedAlbedo(i);
    if ((texturedMaps & 4) != 0 && glowidxs[0].x > 0)
    {
        c += GlowMaps.Sample(TrilinearSampler, float3(i.uv, float(glowidxs[0].x))).rgb * m_emissiveIntensity;
    }
    o.albedo = float4(c, 1);
    float3 n = i.normal;
    if (dot(n, n) <= 0)
    {
        n = float3(0, 1, 0);
    }
    o.normal = encodeSkinnedNormal(normalize(n));
    return o;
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
