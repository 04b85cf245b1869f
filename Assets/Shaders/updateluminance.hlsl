// One group averages the lit picture from a grid of bilinear samples spread
// over the whole of it and moves the adapted luminance towards that; the
// exposure follows. A thousand samples follow the picture's mean closely
// enough for an exposure that adapts over many frames, without the mip
// chain of the full picture. Each of the group's threads takes one row of
// the grid, so that a device running a group in vector lanes takes them
// side by side; the rows are added in order by the first thread.
#include "Shaders/luminanceVars.hlsl"

Texture2D m_inputTexture : register(t0);
RWStructuredBuffer<LuminanceVars> m_sharedLuminanceVars : register(u0);

groupshared float3 rowSums[32];

[numthreads(32, 1, 1)]
void updateLuminanceCS(uint3 id : SV_GroupThreadID)
{
    const int grid = 32;
    float3 row = 0;
    for (int x = 0; x < grid; ++x)
    {
        row += m_inputTexture.SampleLevel(BilinearSampler, (float2(x, id.x) + 0.5) / grid, 0).rgb;
    }
    rowSums[id.x] = row;
    GroupMemoryBarrierWithGroupSync();
    if (id.x != 0)
    {
        return;
    }
    float3 sum = 0;
    for (int y = 0; y < grid; ++y)
    {
        sum += rowSums[y];
    }
    float3 average = sum / float(grid * grid);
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
