// What the skinned model shaders share: their maps and model constants (the
// engine finds them by name in each), their vertex records and the skinning:
// up to four bones per vertex from the object's bone palette, then the
// object's scale, rotation and position relative to the camera. Include it
// after frameConstants.hlsl.
#include "Shaders/modelOutput.hlsl"

Texture2DArray DiffuseMaps : register(t0);
Texture2DArray GlowMaps : register(t1);

cbuffer SkinnedModelParams : register(b2)
{
    float3 position;
    float scale;
    float4 rotation;
    int4 diffidxs[2];
    int4 normidxs[2];
    int4 specidxs[2];
    int4 glowidxs[2];
    uint texturedMaps;
    // Where the drawn part starts in a morph model's deformed vertices.
    int m_vertexOffset;
    uint skinnedPad0;
    uint skinnedPad1;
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

float4x4 boneAt(int index)
{
    return m_transforms[clamp(index, 0, 127)];
}

SkinnedOut skinAndPlace(float3 pos, float3 nrm, float4 weights, int4 bones, float2 uv, float material)
{
    float total = weights.x + weights.y + weights.z + weights.w;
    float4 p = float4(pos, 1);
    float4 n = float4(nrm, 0);
    float4 sp = p;
    float4 sn = n;
    if (total > 0)
    {
        float4 w = weights / total;
        sp = mul(p, boneAt(bones.x)) * w.x + mul(p, boneAt(bones.y)) * w.y + mul(p, boneAt(bones.z)) * w.z + mul(p, boneAt(bones.w)) * w.w;
        sn = mul(n, boneAt(bones.x)) * w.x + mul(n, boneAt(bones.y)) * w.y + mul(n, boneAt(bones.z)) * w.z + mul(n, boneAt(bones.w)) * w.w;
    }
    float3 world = rotateByQuaternion(rotation, sp.xyz * scale) + position;
    SkinnedOut o;
    o.position = mul(float4(world, 1), m_projectionViewMatrix);
    o.normal = rotateByQuaternion(rotation, sn.xyz);
    o.uv = uv;
    o.material = material;
    return o;
}

SkinnedOut skinnedVS(SkinnedVertex v)
{
    return skinAndPlace(v.position, v.normal, v.weights, v.bones, v.uv, v.material);
}

// Untextured meshes take their colour from the palette entry of each face's
// material number.
float3 skinnedAlbedo(SkinnedOut i, float3 palette[8])
{
    if ((texturedMaps & 1) != 0)
    {
        return DiffuseMaps.Sample(TrilinearSampler, float3(i.uv, float(diffidxs[0].x))).rgb;
    }
    int m = clamp(int(i.material + 0.5), 0, 63) % 8;
    return palette[m];
}

float3 withGlow(SkinnedOut i, float3 c)
{
    if ((texturedMaps & 4) != 0 && glowidxs[0].x > 0)
    {
        c += GlowMaps.Sample(TrilinearSampler, float3(i.uv, float(glowidxs[0].x))).rgb * m_emissiveIntensity;
    }
    return c;
}

GBufferOut toGBuffer(SkinnedOut i, float3 c)
{
    GBufferOut o;
    o.albedo = float4(c, 1);
    float3 n = i.normal;
    if (dot(n, n) <= 0)
    {
        n = float3(0, 1, 0);
    }
    o.normal = encodeNormal(normalize(n));
    return o;
}
