// The clouds drawn at half the picture's size (see cloudOver.hlsl). Pass 0
// writes the half-size depth the puffs are tested against: the farthest of
// each 2x2 of the scene's, so that a half-size pixel holds every puff in
// front of any of its four pixels, and open sky between leaves keeps its
// clouds. Pass 1 lays the half-size clouds over the picture where no sky
// dome does it as it draws: one triangle at the depth of the nearest cloud,
// so that the scene nearer than every cloud is never shaded.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/fullScreenTriangle.hlsl"

Texture2D m_depthTexture : register(t0);
Texture2D m_cloudDepth : register(t1);
Texture2D m_cloudTexture : register(t2);

cbuffer CloudCompositeParams : register(b2)
{
    float m_cloudNearDepth;
    float compositePad0;
    float compositePad1;
    float compositePad2;
};

#include "Shaders/cloudOver.hlsl"

float farthestDepthPS(ScreenVertex v) : SV_Depth
{
    // The four pixels around the corner they share.
    float4 four = m_depthTexture.GatherRed(SpriteSampler, v.position.xy * 2 * m_rcpScreenSize);
    return max(max(four.x, four.y), max(four.z, four.w));
}

ScreenVertex nearCloudVS(uint id : SV_VertexID)
{
    ScreenVertex o = fullScreenVS(id);
    o.position.z = m_cloudNearDepth;
    return o;
}

float4 compositePS(ScreenVertex v) : SV_Target0
{
    float4 clouds = cloudsOver(v.position.xy, m_depthTexture.Load(int3(int2(v.position.xy), 0)).r);
    // No cloud here: the picture is left as it is (and its blend skipped).
    clip(cloudsShow(clouds) ? 1 : -1);
    return clouds;
}

passes
{
    pass FarthestDepth
    {
        VS: fullScreenVS
        PS: farthestDepthPS
    }
    pass Composite
    {
        VS: nearCloudVS
        PS: compositePS
    }
}
