// Bloom: pass 0 keeps what the exposure of the last frame lifts beyond
// white by more than the threshold and blurs it across as it goes (half
// size), pass 2 blurs that down, pass 1 adds it in full to the picture and
// tone-maps the sum into the back buffer, so that the bloom reads the
// full-size picture twice and writes it never. Pass 3 blurs a half-size
// target across.
#include "Shaders/luminanceVars.hlsl"
#include "Shaders/toneCurve.hlsl"

Texture2D m_inputTexture : register(t0);
Texture2D m_bloomTexture : register(t1);
StructuredBuffer<LuminanceVars> m_sharedLuminanceVars : register(t2);

cbuffer BloomParams : register(b0)
{
    float2 m_bloomPixelWidth;
    float m_bloomThreshold;
    float m_blurRadius;
    float m_bloomStrength;
    float m_bloomSaturation;
    float2 bloomPad;
};

#include "Shaders/fullScreenTriangle.hlsl"
#include "Shaders/exposedScreenTriangle.hlsl"

static const float kWeights[5] = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};

// The taps' distance apart, in half-size pixels.
float tapSpacing()
{
    return 1 + m_blurRadius * 2;
}

float3 blurAlong(float2 uv, float2 stepSize)
{
    float3 sum = m_bloomTexture.SampleLevel(BilinearSampler, uv, 0).rgb * kWeights[0];
    for (int i = 1; i < 5; ++i)
    {
        float2 o = stepSize * float(i) * tapSpacing();
        sum += m_bloomTexture.SampleLevel(BilinearSampler, uv + o, 0).rgb * kWeights[i];
        sum += m_bloomTexture.SampleLevel(BilinearSampler, uv - o, 0).rgb * kWeights[i];
    }
    return sum;
}

// What lies beyond the threshold at the exposure, in the picture's own units.
float3 brightAt(float2 uv, float limit)
{
    return max(m_inputTexture.SampleLevel(BilinearSampler, uv, 0).rgb - limit, 0);
}

// Each tap reads the full-size picture through the bilinear filter at the
// half-size grid, as a separate extract pass would have written it.
float4 extractPS(ExposedScreenVertex v) : SV_Target0
{
    float limit = (1 + m_bloomThreshold) / v.exposure;
    float2 stepSize = float2(m_bloomPixelWidth.x, 0);
    float3 sum = brightAt(v.uv, limit) * kWeights[0];
    for (int i = 1; i < 5; ++i)
    {
        float2 o = stepSize * float(i) * tapSpacing();
        sum += brightAt(v.uv + o, limit) * kWeights[i];
        sum += brightAt(v.uv - o, limit) * kWeights[i];
    }
    return float4(sum, 1);
}

// The blur down as blurAlong would filter it: each tap lies in the pixel's
// own column, between two rows at the same distance for every pixel, so two
// Loads with the filter's weights give it, where a bilinear sample fetches
// four texels. Rows wrap as the sampler's addressing does.
float3 blurDown(int2 pixel)
{
    uint width, height;
    m_bloomTexture.GetDimensions(width, height);
    int rows = int(height);
    float3 sum = m_bloomTexture.Load(int3(pixel, 0)).rgb * kWeights[0];
    for (int i = 1; i < 5; ++i)
    {
        float reach = m_bloomPixelWidth.y * float(i) * tapSpacing() * float(rows);
        for (int side = -1; side <= 1; side += 2)
        {
            float at = reach * float(side);
            float below = floor(at);
            float part = at - below;
            int y0 = pixel.y + int(below);
            y0 += y0 < 0 ? rows : 0;
            y0 -= y0 >= rows ? rows : 0;
            int y1 = y0 + 1;
            y1 -= y1 >= rows ? rows : 0;
            float3 near = m_bloomTexture.Load(int3(pixel.x, y0, 0)).rgb;
            float3 far = m_bloomTexture.Load(int3(pixel.x, y1, 0)).rgb;
            sum += lerp(near, far, part) * kWeights[i];
        }
    }
    return sum;
}

// The last blur also applies the saturation and strength, at a quarter of
// the picture's pixels.
float4 blurVerticalPS(ScreenVertex v) : SV_Target0
{
    float3 b = blurDown(int2(v.position.xy));
    float grey = dot(b, float3(0.299, 0.587, 0.114));
    return float4(max(lerp(float3(grey, grey, grey), b, m_bloomSaturation * 2) * m_bloomStrength, 0), 1);
}

float4 blurHorizontalPS(ScreenVertex v) : SV_Target0
{
    return float4(blurAlong(v.uv, float2(m_bloomPixelWidth.x, 0)), 1);
}

float4 compositePS(ExposedScreenVertex v) : SV_Target0
{
    float3 hdr = m_inputTexture.Load(int3(int2(v.position.xy), 0)).rgb +
                 m_bloomTexture.SampleLevel(BilinearSampler, v.uv, 0).rgb;
    return toneMapped(hdr, v.curve, v.curveScale);
}

passes
{
    pass Extract
    {
        VS: exposedScreenVS
        PS: extractPS
    }
    pass Composite
    {
        VS: exposedScreenVS
        PS: compositePS
    }
    pass BlurVertical
    {
        VS: fullScreenVS
        PS: blurVerticalPS
    }
    pass BlurHorizontal
    {
        VS: fullScreenVS
        PS: blurHorizontalPS
    }
}
