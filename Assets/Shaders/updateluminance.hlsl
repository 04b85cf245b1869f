// One thread reads the average colour from the smallest mip of the lit
// picture and moves the adapted luminance towards it; the exposure follows.
#include "Shaders/luminanceVars.hlsl"

Texture2D m_inputTexture : register(t0);
RWStructuredBuffer<LuminanceVars> m_sharedLuminanceVars : register(u0);

[numthreads(1, 1, 1)]
void updateLuminanceCS(uint3 id : SV_DispatchThreadID)
{
    uint width;
    uint height;
    uint levels;
    m_inputTexture.GetDimensions(0, width, height, levels);
    float3 average = m_inputTexture.Load(int3(0, 0, int(levels) - 1)).rgb;
    float frame = max(dot(average, float3(0.2126, 0.7152, 0.0722)), 0.0001);
    LuminanceVars v = m_sharedLuminanceVars[0];
    // The first frame (or a record that holds nothing sensible) starts at
    // the frame's value.
    if (!(v.frameCount >= 1) || !(v.adaptedLuminance > 0) || v.adaptedLuminance > 10000)
    {
        v.adaptedLuminance = frame;
        v.frameCount = 0;
    }
    v.adaptedLuminance = lerp(v.adaptedLuminance, frame, 0.05);
    v.frameLuminance = frame;
    v.frameCount = min(v.frameCount + 1, 1000000);
    v.minLuminance = 0.7;
    v.maxLuminance = 1.0;
    v.exposure = clamp(0.72 / v.adaptedLuminance, v.minLuminance, v.maxLuminance);
    m_sharedLuminanceVars[0] = v;
}

passes
{
    pass UpdateLuminance
    {
        CS: updateLuminanceCS
    }
}
