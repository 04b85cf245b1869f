// What the forward-drawn lit things (particles, 3-D clouds) take from the
// renderer: the ambient light, the directional lights and the first one's
// shadow cascades. The engine fills them by name (ForwardLighting). Include
// it after frameConstants.hlsl.
#include "Shaders/directionalLightRecord.hlsl"

Texture2DArray m_shadowDepthRenders : register(t3);
StructuredBuffer<DirectionalLightRecord> m_directionalLights : register(t5);

cbuffer ForwardLightParams : register(b3)
{
    float3 m_ambientColor;
    float m_ambientIntensity;
    int m_numDirectionalLights;
    float m_shadowIntensity;
    float forwardLightPad0;
    float forwardLightPad1;
    // The first four directional lights again (see directionalLightRecord).
    float4 m_directionalLightValues[8];
};

// 1 where a point (relative to the camera) sees the first directional
// light, 0 in its shadow; one comparison, as a soft thing needs no filter.
float forwardShadow(float3 p)
{
#ifdef ENABLE_SHADOWS
    float viewDepth = -mul(float4(p, 1), m_viewMatrix).z;
    uint cascade = viewDepth < m_shadowSplitDepths.x ? 0 : viewDepth < m_shadowSplitDepths.y ? 1 : viewDepth < m_shadowSplitDepths.z ? 2 : 3;
    if (cascade > 2)
    {
        return 1;
    }
    // The cascades are orthographic: w is exactly 1, nothing to divide by.
    float3 ndc = mul(float4(p, 1), m_shadowMatrices[cascade]).xyz;
    float2 uv = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1 || ndc.z > 1)
    {
        return 1;
    }
    float seen = m_shadowDepthRenders.SampleCmpLevelZero(ComparisonSampler, float3(uv, cascade), ndc.z - 0.001);
    return lerp(1, seen, m_shadowIntensity);
#else
    return 1;
#endif
}

// The light falling on a point with normal n: ambient, then each directional
// light wrapped round by `wrap` (0 a surface, 1 light through a translucent
// puff from behind too), the first one through the shadows.
float3 forwardLight(float3 p, float3 n, float wrap)
{
    float3 light = m_ambientColor * m_ambientIntensity;
    [unroll] for (int k = 0; k < kDirectionalConstants; ++k)
    {
        float4 d = m_directionalLightValues[2 * k];
        float facing = saturate((dot(n, -normalize(d.xyz)) + wrap) / (1 + wrap));
        float visible = k == 0 ? forwardShadow(p) : 1;
        float3 lit = m_directionalLightValues[2 * k + 1].rgb * d.w * facing * visible;
        light += k < m_numDirectionalLights ? lit : float3(0, 0, 0);
    }
    for (int more = kDirectionalConstants; more < m_numDirectionalLights; ++more)
    {
        DirectionalLightRecord dl = m_directionalLights[more];
        float3 toLight = -normalize(float3(dl.directionX, dl.directionY, dl.directionZ));
        float facing = saturate((dot(n, toLight) + wrap) / (1 + wrap));
        light += float3(dl.colorR, dl.colorG, dl.colorB) * dl.intensity * facing;
    }
    return light;
}
