// Pass 0 lights the G-buffer in 8 by 8 tiles into the HDR diffuse buffer:
// ambient, the directional lights (the first one through the shadow
// cascades), the point lights within their radius, and fog. Pixels at depth 1
// are left alone, so they keep the clear colour. Pass 2 tone-maps the HDR
// picture into the back buffer with the filmic curve (the bloom's last pass
// does the same with the bloom added, when bloom is on). Passes 3 to 5 are
// pass 0 as pixels for a software rasterizer: 4 for frames with no point
// light in view and no directional light beyond the constants, 5 for those
// with no point light in view and at most two directional lights.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/luminanceVars.hlsl"
#include "Shaders/toneCurve.hlsl"

struct PointLightRecord
{
    float4 positionRadius;
    float4 colorIntensity;
};

#include "Shaders/directionalLightRecord.hlsl"

Texture2D m_diffuseTexture : register(t0);
Texture2D m_normalTexture : register(t1);
Texture2D m_depthTexture : register(t2);
Texture2DArray m_shadowDepthRenders : register(t3);
StructuredBuffer<PointLightRecord> m_pointLights : register(t4);
StructuredBuffer<DirectionalLightRecord> m_directionalLights : register(t5);
StructuredBuffer<LuminanceVars> m_sharedLuminanceVars : register(t6);
// Two values a tile, row by row (where the tile's light numbers start in
// this buffer, and how many), then the light numbers.
StructuredBuffer<uint> m_tileLights : register(t7);
RWTexture2D<float4> m_output : register(u0);

cbuffer LightingParams : register(b2)
{
    float3 m_ambientColor;
    float m_ambientIntensity;
    float3 m_fogColor;
    float m_fogDensity;
    float m_fogFarDistance;
    int m_numPointLights;
    int m_numDirectionalLights;
    float m_shadowIntensity;
    // The first four directional lights again (see directionalLightRecord).
    float4 m_directionalLightValues[8];
};

#ifndef SHADOW_SAMPLE_WIDTH
#define SHADOW_SAMPLE_WIDTH 2
#endif
#ifndef SHADOWMAP_RESOLUTION
#define SHADOWMAP_RESOLUTION 512
#endif

float3 decodeNormal(float2 e)
{
    float3 n = float3(e.x, e.y, 1 - abs(e.x) - abs(e.y));
    if (n.z < 0)
    {
        float2 f = (1 - abs(n.yx)) * float2(n.x >= 0 ? 1 : -1, n.y >= 0 ? 1 : -1);
        n.x = f.x;
        n.y = f.y;
    }
    return normalize(n);
}

// 1 where the point sees the light, 0 in shadow.
float shadowVisibility(float3 p, float3 n, float3 toLight)
{
    float viewDepth = -mul(float4(p, 1), m_viewMatrix).z;
    uint cascade = 3;
    if (viewDepth < m_shadowSplitDepths.x)
    {
        cascade = 0;
    }
    else if (viewDepth < m_shadowSplitDepths.y)
    {
        cascade = 1;
    }
    else if (viewDepth < m_shadowSplitDepths.z)
    {
        cascade = 2;
    }
    if (cascade > 2)
    {
        return 1;
    }
    // Pushed off the surface along the normal, more so in the coarse cascades.
    float offset = 0.05 * float(1 << cascade) * (1.5 - saturate(dot(n, toLight)));
    // All three cascades' products and a choice: a software rasterizer
    // reads a matrix picked per pixel lane by lane. The cascades are
    // orthographic, their w exactly 1: no divide, and no w column to work out.
    float4 q = float4(p + n * offset, 1);
    float3 s0 = mul(q, m_shadowMatrices[0]).xyz;
    float3 s1 = mul(q, m_shadowMatrices[1]).xyz;
    float3 s2 = mul(q, m_shadowMatrices[2]).xyz;
    float3 ndc = cascade == 0 ? s0 : (cascade == 1 ? s1 : s2);
    float2 uv = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1 || ndc.z > 1)
    {
        return 1;
    }
    // The filter spans a square SHADOW_SAMPLE_WIDTH texels wide, as that
    // many point taps one texel apart would. Each compare tap is already
    // filtered over the 2 by 2 texels around it, so taps up to three texels
    // apart span it with at most one texel between their reaches: 2 by 2
    // taps at the default width of 5.
    const int taps = SHADOW_SAMPLE_WIDTH > 2 ? SHADOW_SAMPLE_WIDTH / 3 + 1 : 1;
    const float spacing = taps > 1 ? float(SHADOW_SAMPLE_WIDTH - 2) / float(taps - 1) : 0.0;
    float texel = 1.0 / SHADOWMAP_RESOLUTION;
    float lit = 0;
    float centre = (taps - 1) * 0.5;
    [unroll] for (int y = 0; y < taps; ++y)
    {
        [unroll] for (int x = 0; x < taps; ++x)
        {
            float2 o = (float2(x, y) - centre) * spacing * texel;
            lit += m_shadowDepthRenders.SampleCmpLevelZero(ComparisonSampler, float3(uv + o, cascade), ndc.z - 0.0005);
        }
    }
    return lit / float(taps * taps);
}

float3 directionalColor(DirectionalLightRecord dl)
{
    return float3(dl.colorR, dl.colorG, dl.colorB) * dl.intensity;
}

float3 directionalToLight(DirectionalLightRecord dl)
{
    return -normalize(float3(dl.directionX, dl.directionY, dl.directionZ));
}

// The lit colour of one pixel of the scene at the depth it holds; `tile` is
// its 8 by 8 tile (column, row). Without `everyLight`, only the first
// `constantLights` directional lights, held in constants: for frames with no
// point light in view and no more directional lights, where the rest would
// add nothing but still cost a software rasterizer their arithmetic and a
// pass through the loops' bodies.
float3 litColor(uint2 pixel, uint2 tile, float depth, bool everyLight, int constantLights)
{
    float2 ndcXY = float2((float(pixel.x) + 0.5) * m_rcpScreenSize.x * 2 - 1, 1 - (float(pixel.y) + 0.5) * m_rcpScreenSize.y * 2);
    float4 h = mul(float4(ndcXY, depth, 1), m_inverseProjectionViewMatrix);
    float3 p = h.xyz / h.w;
    float3 albedo = m_diffuseTexture.Load(int3(pixel, 0)).rgb;
    float3 n = decodeNormal(m_normalTexture.Load(int3(pixel, 0)).rg);
    float3 light = m_ambientColor * m_ambientIntensity;

    // The first light casts the shadows. It is taken on its own so that the
    // shadow filter is written once: a software rasterizer runs the body of
    // a branch for every pixel whatever the condition, and would otherwise
    // filter the shadow once per light.
    if (m_numDirectionalLights > 0)
    {
        float3 toLight = -normalize(m_directionalLightValues[0].xyz);
        float ndotl = saturate(dot(n, toLight));
        float visible = 1;
#ifdef ENABLE_SHADOWS
        if (ndotl > 0)
        {
            visible = lerp(1, shadowVisibility(p, n, toLight), m_shadowIntensity);
        }
#endif
        light += m_directionalLightValues[1].rgb * m_directionalLightValues[0].w * ndotl * visible;
    }
    [unroll] for (int k = 1; k < constantLights; ++k)
    {
        float4 d = m_directionalLightValues[2 * k];
        float3 lit = m_directionalLightValues[2 * k + 1].rgb * d.w * saturate(dot(n, -normalize(d.xyz)));
        light += k < m_numDirectionalLights ? lit : float3(0, 0, 0);
    }
    if (everyLight)
    {
        for (int more = kDirectionalConstants; more < m_numDirectionalLights; ++more)
        {
            DirectionalLightRecord dl = m_directionalLights[more];
            light += directionalColor(dl) * saturate(dot(n, directionalToLight(dl)));
        }

        // Only the point lights whose sphere reaches this tile: the count is
        // the same for the whole group, so a tile out of every light's reach
        // passes over the loop on any device.
        uint bin = (tile.y * ((m_screenSize.x + 7) / 8) + tile.x) * 2;
        uint first = m_tileLights[bin];
        uint count = m_numPointLights > 0 ? m_tileLights[bin + 1] : 0;
        for (uint t = 0; t < count; ++t)
        {
            uint index = m_tileLights[first + t];
            if (index >= uint(m_numPointLights))
            {
                break;
            }
            PointLightRecord pl = m_pointLights[index];
            float3 toLight = pl.positionRadius.xyz - p;
            float dist = length(toLight);
            if (dist < pl.positionRadius.w)
            {
                float fall = 1 - dist / pl.positionRadius.w;
                light += pl.colorIntensity.rgb * pl.colorIntensity.a * fall * fall * saturate(dot(n, toLight / max(dist, 0.0001)));
            }
        }
    }

    float3 color = albedo * light;
    float fogEnd = max(m_fogFarDistance, 1);
    float reach = length(p) / fogEnd;
    float fog = saturate(reach * reach * reach * m_fogDensity) * 0.5;
    color = lerp(color, m_fogColor * m_ambientIntensity * 2, fog);
    return color;
}

[numthreads(8, 8, 1)]
void lightingCS(uint3 id : SV_DispatchThreadID, uint3 group : SV_GroupID)
{
    if (id.x >= m_screenSize.x || id.y >= m_screenSize.y)
    {
        return;
    }
    float depth = m_depthTexture.Load(int3(id.xy, 0)).r;
    if (depth >= 1)
    {
        return;
    }
    m_output[id.xy] = float4(litColor(id.xy, group.xy, depth, true, kDirectionalConstants), 1);
}

#include "Shaders/fullScreenTriangle.hlsl"
#include "Shaders/exposedScreenTriangle.hlsl"

// The same lighting as the pixels of a full-screen triangle on the far
// plane, for a software rasterizer: the depth test (greater) passes over
// the sky before any shading, which a compute group cannot, and the pass
// queues behind the geometry instead of stopping the frame until it is done.
ScreenVertex farScreenVS(uint id : SV_VertexID)
{
    ScreenVertex o = fullScreenVS(id);
    o.position.z = 1;
    return o;
}

float4 lightingPS(ScreenVertex v) : SV_Target0
{
    uint2 pixel = uint2(v.position.xy);
    float depth = m_depthTexture.Load(int3(pixel, 0)).r;
    return float4(litColor(pixel, pixel / 8, depth, true, kDirectionalConstants), 1);
}

float4 constantLightingPS(ScreenVertex v) : SV_Target0
{
    uint2 pixel = uint2(v.position.xy);
    float depth = m_depthTexture.Load(int3(pixel, 0)).r;
    return float4(litColor(pixel, pixel / 8, depth, false, kDirectionalConstants), 1);
}

// The sun and the moon, as the sky sets them.
float4 twoLightPS(ScreenVertex v) : SV_Target0
{
    uint2 pixel = uint2(v.position.xy);
    float depth = m_depthTexture.Load(int3(pixel, 0)).r;
    return float4(litColor(pixel, pixel / 8, depth, false, 2), 1);
}

// The lighting view: the G-buffer's normals (the engine never applies it).
float4 normalViewPS(ScreenVertex v) : SV_Target0
{
    int2 texel = int2(v.position.xy);
    return float4(decodeNormal(m_normalTexture.Load(int3(texel, 0)).rg) * 0.5 + 0.5, 1);
}

float4 toneMapPS(ExposedScreenVertex v) : SV_Target0
{
    float3 hdr = m_diffuseTexture.Load(int3(int2(v.position.xy), 0)).rgb;
    return toneMapped(hdr, v.curve, v.curveScale);
}

passes
{
    pass Lighting
    {
        CS: lightingCS
    }
    pass LightingView
    {
        VS: fullScreenVS
        PS: normalViewPS
    }
    pass ToneMap
    {
        VS: exposedScreenVS
        PS: toneMapPS
    }
    pass LightingPixels
    {
        VS: farScreenVS
        PS: lightingPS
    }
    pass ConstantLightingPixels
    {
        VS: farScreenVS
        PS: constantLightingPS
    }
    pass TwoLightPixels
    {
        VS: farScreenVS
        PS: twoLightPS
    }
}
