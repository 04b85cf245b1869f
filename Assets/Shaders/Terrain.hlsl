// Terrain cells: the geometry pass writes albedo and normal with the
// materials mapped from three axes; the shadow pass draws each cell once
// per cascade it lies in, each instance into its slice of the array.
// Positions are cell-local; the cell's origin relative to the camera comes
// as "translation".
#include "Shaders/frameConstants.hlsl"
#include "Shaders/gbufferOutput.hlsl"

Texture2DArray DiffuseMaps : register(t0);
Texture2DArray NormalMaps : register(t1);
Texture2DArray GlowMaps : register(t2);

cbuffer TerrainParams : register(b2)
{
    float3 translation;
    uint culling;
    float4 scaleValues;
    float bias;
    float biasPad0;
    float biasPad1;
    float biasPad2;
    float4 materialScaleValues[64];
    int4 materialToGlowMapIndex[64];
};

struct TerrainVertex
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    int3 materials : BLENDINDICES;
    float3 weights : BLENDWEIGHT;
};

struct GeometryVertex
{
    float4 position : SV_Position;
    float3 local : TEXCOORD0;
    float3 normal : NORMAL;
    nointerpolation int3 materials : BLENDINDICES;
    float3 weights : BLENDWEIGHT;
};

GeometryVertex geometryVS(TerrainVertex v)
{
    GeometryVertex o;
    float3 p = v.position + translation;
    o.position = mul(float4(p, 1), m_projectionViewMatrix);
    o.local = v.position;
    o.normal = v.normal;
    o.materials = v.materials;
    o.weights = v.weights;
    return o;
}

float materialScale(int m)
{
    int i = clamp(m, 0, 255);
    return materialScaleValues[i / 4][i % 4];
}

// One material seen from the three axes, weighted by the normal.
float4 triplanar(float3 local, float3 blend, int m)
{
    float s = materialScale(m);
    if (s <= 0)
    {
        s = 1;
    }
    float slice = float(m);
    float4 x = DiffuseMaps.Sample(TrilinearSampler, float3(local.zy * s, slice));
    float4 y = DiffuseMaps.Sample(TrilinearSampler, float3(local.xz * s, slice));
    float4 z = DiffuseMaps.Sample(TrilinearSampler, float3(local.xy * s, slice));
    return x * blend.x + y * blend.y + z * blend.z;
}

GBufferOut geometryPS(GeometryVertex i)
{
    float3 n = normalize(i.normal);
    float3 blend = pow(abs(n), 4);
    blend /= blend.x + blend.y + blend.z;
    float3 w = i.weights / max(i.weights.x + i.weights.y + i.weights.z, 0.0001);
    float4 c = triplanar(i.local, blend, i.materials.x) * w.x;
    c += triplanar(i.local, blend, i.materials.y) * w.y;
    c += triplanar(i.local, blend, i.materials.z) * w.z;
    GBufferOut o;
    o.albedo = float4(c.rgb, 1);
    o.normal = encodeNormal(n);
    return o;
}

struct ShadowSlice
{
    float4 position : SV_Position;
    uint slice : SV_RenderTargetArrayIndex;
};

// Drawn with one instance per cascade the cell lies in: instance k goes to
// the slice of the k-th bit set in "culling".
ShadowSlice shadowVS(TerrainVertex v, uint instance : SV_InstanceID)
{
    ShadowSlice o;
    uint cascade = 0;
    uint seen = 0;
    for (uint c = 0; c < 3; ++c)
    {
        if ((culling & (1u << c)) != 0)
        {
            if (seen == instance)
            {
                cascade = c;
            }
            seen += 1;
        }
    }
    o.slice = cascade;
    o.position = mul(float4(v.position + translation, 1), m_shadowMatrices[cascade]);
    if (instance >= seen)
    {
        o.position = float4(0, 0, -2, 1);
    }
    return o;
}

void shadowPS()
{
}

passes
{
    pass Geometry
    {
        VS: geometryVS
        PS: geometryPS
    }
    pass Shadow
    {
        VS: shadowVS
        PS: shadowPS
    }
}
