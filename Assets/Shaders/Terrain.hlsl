// Terrain cells: the geometry pass writes albedo and normal with the
// materials mapped from three axes; the shadow pass draws each cell once
// per cascade it lies in, into that cascade's slice of the array.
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

// The two largest of three weights, with the smallest taken off both and
// the two scaled to sum to 1; "first" and "second" name them. Which weight
// is left out then never shows: where two weights change places the one
// leaving had come down to the smallest, so it had reached 0. A blend of
// three equal weights (where the difference is undefined) is shared evenly.
float2 twoLargest(float3 w, out int first, out int second)
{
    int drop = (w.x <= w.y && w.x <= w.z) ? 0 : (w.y <= w.z ? 1 : 2);
    first = drop == 0 ? 1 : 0;
    second = drop == 2 ? 1 : 2;
    float low = min(w.x, min(w.y, w.z));
    float2 kept = float2(w[first], w[second]) - low;
    float sum = kept.x + kept.y;
    return sum > 0.000001 ? kept / sum : float2(0.5, 0.5);
}

// The projection of a position (or its gradient) along axis 0 (x), 1 (y)
// or 2 (z).
float2 projected(float3 v, int axis)
{
    return axis == 0 ? v.zy : (axis == 1 ? v.xz : v.xy);
}

// One material seen along the two axes that face the normal most. Every
// pixel takes the same few samples (a software rasterizer runs both sides
// of a branch), so the third axis is left out rather than skipped when its
// weight is small; the branches still let a device that does skip them
// pass over a projection or a material with no weight. The mip levels are
// not blended: with small tiled pictures the step between two levels does
// not show, and a software rasterizer reads half the texels.
float4 biplanar(float3 local, float3 dx, float3 dy, int2 axes, float2 blend, int m)
{
    float s = materialScale(m);
    if (s <= 0)
    {
        s = 1;
    }
    float slice = float(m);
    float4 c = DiffuseMaps.SampleGrad(BilinearSampler, float3(projected(local, axes.x) * s, slice),
                                      projected(dx, axes.x) * s, projected(dy, axes.x) * s) * blend.x;
    [branch] if (blend.y > 0)
    {
        c += DiffuseMaps.SampleGrad(BilinearSampler, float3(projected(local, axes.y) * s, slice),
                                    projected(dx, axes.y) * s, projected(dy, axes.y) * s) * blend.y;
    }
    return c;
}

GBufferOut geometryPS(GeometryVertex i)
{
    float3 n = normalize(i.normal);
    float3 n2 = n * n;
    int2 axes;
    float2 blend = twoLargest(n2 * n2, axes.x, axes.y);
    float3 dx = ddx(i.local);
    float3 dy = ddy(i.local);
    // A material named twice is one material with both weights; of the
    // (at most three) materials the two with the most weight are drawn.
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
    int2 which;
    float2 share = twoLargest(w, which.x, which.y);
    float4 c = biplanar(i.local, dx, dy, axes, blend, m[which.x]) * share.x;
    [branch] if (share.y > 0)
    {
        c += biplanar(i.local, dx, dy, axes, blend, m[which.y]) * share.y;
    }
    GBufferOut o;
    o.albedo = float4(c.rgb, 1);
    o.normal = encodeNormal(n);
    return o;
}

// The same for triangles whose corners all name one material: the blend
// of the materials is that one, and it is sampled alone.
GBufferOut geometryOneMaterialPS(GeometryVertex i)
{
    float3 n = normalize(i.normal);
    float3 n2 = n * n;
    int2 axes;
    float2 blend = twoLargest(n2 * n2, axes.x, axes.y);
    float4 c = biplanar(i.local, ddx(i.local), ddy(i.local), axes, blend, i.materials.x);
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

// Drawn once per cascade, the one bit set in "culling" naming its slice.
ShadowSlice shadowVS(TerrainVertex v)
{
    ShadowSlice o;
    uint cascade = min(firstbitlow(culling), 2u);
    o.slice = cascade;
    o.position = mul(float4(v.position + translation, 1), m_shadowMatrices[cascade]);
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
    pass GeometryOneMaterial
    {
        VS: geometryVS
        PS: geometryOneMaterialPS
    }
}
