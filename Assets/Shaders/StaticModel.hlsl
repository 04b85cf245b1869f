// Static models, drawn instanced. Slot 0 holds the model's vertices, slot 1
// one record per instance (position relative to the camera, rotation,
// scale, and in the shadow passes the cascades it falls in), slot 2 the
// instance's texture indices for the submesh drawn (diffuse, normal,
// specular, glow). Passes: 0 geometry, 1 shadow, 2 shadow cut out by the
// diffuse alpha, 3 geometry with glow maps.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/modelOutput.hlsl"

Texture2DArray DiffuseMaps : register(t0);
Texture2DArray NormalMaps : register(t1);
Texture2DArray GlowMaps : register(t2);

cbuffer StaticModelParams : register(b2)
{
    int diffuseID;
    int selectedObjectInstanceID;
    int hoveredObjectInstanceID;
    uint texturedMaps;
};

struct ModelVertex
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 bitangent : BINORMAL;
    float2 uv : TEXCOORD0;
    float3 instancePosition : TEXCOORD1; // {i}
    float4 instanceRotation : TEXCOORD2;
    float instanceScale : TEXCOORD3;
    uint cascadeMask : TEXCOORD4;
    uint4 textureIndices : TEXCOORD5; // {i}
};

struct ShadowInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 bitangent : BINORMAL;
    float2 uv : TEXCOORD0;
    float3 instancePosition : TEXCOORD1; // {i}
    float4 instanceRotation : TEXCOORD2;
    float instanceScale : TEXCOORD3;
    uint cascadeMask : TEXCOORD4;
};

struct GeometryVertex
{
    float4 position : SV_Position;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    nointerpolation uint4 textures : TEXCOORD1;
    nointerpolation uint instance : TEXCOORD2;
};

struct ShadowVertex
{
    float4 relative : TEXCOORD0;
    float2 uv : TEXCOORD1;
    nointerpolation uint mask : TEXCOORD2;
};

struct ShadowSlice
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD1;
    uint slice : SV_RenderTargetArrayIndex;
};

GeometryVertex geometryVS(ModelVertex v, uint instance : SV_InstanceID)
{
    GeometryVertex o;
    float3 p = rotateByQuaternion(v.instanceRotation, v.position * v.instanceScale) + v.instancePosition;
    o.position = mul(float4(p, 1), m_projectionViewMatrix);
    o.normal = rotateByQuaternion(v.instanceRotation, v.normal);
    o.uv = v.uv;
    o.textures = v.textureIndices;
    o.instance = instance;
    return o;
}

float3 modelAlbedo(GeometryVertex i)
{
    float3 c = float3(0.62, 0.6, 0.56);
    if ((texturedMaps & 1) != 0)
    {
        c = DiffuseMaps.Sample(TrilinearSampler, float3(i.uv, float(i.textures.x))).rgb;
    }
    // The object under the aim is lifted so the player sees what is aimed at.
    if (int(i.instance) == hoveredObjectInstanceID)
    {
        c = c * 1.25 + 0.08;
    }
    return c;
}

GBufferOut geometryPS(GeometryVertex i)
{
    GBufferOut o;
    o.albedo = float4(modelAlbedo(i), 1);
    o.normal = encodeNormal(normalize(i.normal));
    return o;
}

GBufferOut glowPS(GeometryVertex i)
{
    GBufferOut o;
    float3 c = modelAlbedo(i);
    if ((texturedMaps & 4) != 0 && i.textures.w > 0)
    {
        c += GlowMaps.Sample(TrilinearSampler, float3(i.uv, float(i.textures.w))).rgb * m_emissiveIntensity;
    }
    o.albedo = float4(c, 1);
    o.normal = encodeNormal(normalize(i.normal));
    return o;
}

ShadowVertex shadowVS(ShadowInput v)
{
    ShadowVertex o;
    float3 p = rotateByQuaternion(v.instanceRotation, v.position * v.instanceScale) + v.instancePosition;
    o.relative = float4(p, 1);
    o.uv = v.uv;
    o.mask = v.cascadeMask;
    return o;
}

// Each triangle goes into every cascade its instance's mask names.
[maxvertexcount(9)]
void shadowGS(triangle ShadowVertex input[3], inout TriangleStream<ShadowSlice> stream)
{
    for (int c = 0; c < 3; ++c)
    {
        if ((input[0].mask & (1u << c)) != 0)
        {
            for (int k = 0; k < 3; ++k)
            {
                ShadowSlice o;
                o.position = mul(input[k].relative, m_shadowMatrices[c]);
                o.uv = input[k].uv;
                o.slice = c;
                stream.Append(o);
            }
            stream.RestartStrip();
        }
    }
}

void shadowPS()
{
}

void shadowAlphaPS(ShadowSlice i)
{
    float a = DiffuseMaps.Sample(TrilinearSampler, float3(i.uv, float(diffuseID))).a;
    clip(a - 0.5);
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
        GS: shadowGS
        PS: shadowPS
    }
    pass ShadowAlpha
    {
        VS: shadowVS
        GS: shadowGS
        PS: shadowAlphaPS
    }
    pass GeometryGlow
    {
        VS: geometryVS
        PS: glowPS
    }
}
