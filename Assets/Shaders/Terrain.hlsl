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

// A projection or material whose weight is below this adds less than a
// quarter of a step of an 8-bit colour: it is not sampled, and the others
// share its weight.
static const float kNegligibleWeight = 1.0 / 1024.0;

// Weights below the negligible share dropped, the rest scaled to sum to 1.
float3 dropNegligible(float3 w)
{
    w = w / max(w.x + w.y + w.z, 0.0001);
    w *= step(kNegligibleWeight, w);
    return w / max(w.x + w.y + w.z, 0.0001);
}

// One material seen from the three axes, weighted by the normal; only the
// projections with weight are sampled. The gradients come from outside the
// branches, where every pixel of a quad takes part.
float4 triplanar(float3 local, float3 dx, float3 dy, float3 blend, int m)
{
    float s = materialScale(m);
    if (s <= 0)
    {
        s = 1;
    }
    float slice = float(m);
    float4 c = 0;
    [branch] if (blend.x > 0)
    {
        c += DiffuseMaps.SampleGrad(TrilinearSampler, float3(local.zy * s, slice), dx.zy * s, dy.zy * s) * blend.x;
    }
    [branch] if (blend.y > 0)
    {
        c += DiffuseMaps.SampleGrad(TrilinearSampler, float3(local.xz * s, slice), dx.xz * s, dy.xz * s) * blend.y;
    }
    [branch] if (blend.z > 0)
    {
        c += DiffuseMaps.SampleGrad(TrilinearSampler, float3(local.xy * s, slice), dx.xy * s, dy.xy * s) * blend.z;
    }
    return c;
}

GBufferOut geometryPS(GeometryVertex i)
{
    float3 n = normalize(i.normal);
    float3 blend = dropNegligible(pow(abs(n), 4));
    float3 dx = ddx(i.local);
    float3 dy = ddy(i.local);
    // A material named twice is sampled once with both weights.
    int3 m = i.materials;
    float3 w = i.weights;
    if (m.y == m.x)
    {
        w.x += w.y;
        w.y = 0;
    }
    if (m.z == m.x)
    {
        w.x += w.z;
        w.z = 0;
    }
    else if (m.z == m.y)
    {
        w.y += w.z;
        w.z = 0;
    }
    w = dropNegligible(w);
    float4 c = 0;
    [branch] if (w.x > 0)
    {
        c += triplanar(i.local, dx, dy, blend, m.x) * w.x;
    }
    [branch] if (w.y > 0)
    {
        c += triplanar(i.local, dx, dy, blend, m.y) * w.y;
    }
    [branch] if (w.z > 0)
    {
        c += triplanar(i.local, dx, dy, blend, m.z) * w.z;
    }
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
