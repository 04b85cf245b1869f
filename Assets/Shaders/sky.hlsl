// The sky dome: one triangle on the far plane behind everything, coloured
// from the view direction: a horizon-to-zenith gradient blended from day to
// night, the sun and moon with their glow, and twinkling stars at night.
// Colours are linear and may exceed 1 (the frame is HDR until tone mapping).

cbuffer SkyParams : register(b2)
{
    float4x4 inverseViewProjection;
    float3 sunPosition;
    float time;
    float3 moonPosition;
    float yearlyTime;
    float3 dayHorizonColor;
    float lengthOfDay;
    float3 daySkyColor;
    float secondsPerYear;
    float3 nightHorizonColor;
    float starTwinkleSpeed;
    float3 nightSkyColor;
    float hardSunSize;
    float3 sunColor;
    float hardMoonSize;
    float3 sunBloomColor;
    float cameraRotation;
    float3 sunBloomHorizonColor;
    float skyPad0;
    float3 moonColor;
    float skyPad1;
    float3 moonBloomColor;
    float skyPad2;
    float3 moonBloomHorizonColor;
    float skyPad3;
};

struct SkyVertex
{
    float4 position : SV_Position;
    float2 ndc : TEXCOORD0;
};

SkyVertex skyVS(uint id : SV_VertexID)
{
    SkyVertex o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.ndc = uv * float2(2, -2) + float2(-1, 1);
    o.position = float4(o.ndc, 1, 1);
    return o;
}

float skyHash(float3 cell)
{
    return frac(sin(dot(cell, float3(12.9898, 78.233, 37.719))) * 43758.5453);
}

// 1 at midnight, 0 at noon: the clock's own day-to-night factor.
float nightFactor()
{
    float s = sin(time * 3.1415 / (lengthOfDay * 0.5));
    return ((1 - abs(s) + 1) * s + 1) * 0.5;
}

// A hard disc of the given size factor and its wide glow.
float3 body(float3 dir, float3 toBody, float size, float3 color, float3 bloom, float3 bloomHorizon)
{
    float d = saturate(dot(dir, toBody));
    float radius = 2.0 / max(size, 1.0);
    float disc = smoothstep(cos(radius), cos(radius * 0.7), d);
    float above = saturate(toBody.y * 8 + 0.5);
    float3 glow = lerp(bloomHorizon, bloom, saturate(toBody.y * 2)) * pow(d, 48) * 0.6;
    return (color * 6 * disc + glow) * above;
}

float4 skyPS(SkyVertex i) : SV_Target0
{
    float4 h = mul(float4(i.ndc, 1, 1), inverseViewProjection);
    float3 dir = normalize(h.xyz / h.w);
    float night = nightFactor();
    float up = pow(saturate(dir.y), 0.5);
    float3 day = lerp(dayHorizonColor, daySkyColor, up);
    float3 dark = lerp(nightHorizonColor, nightSkyColor, up);
    float3 color = lerp(day, dark, night);
    // Below the horizon the ground's haze darkens towards the bottom.
    color *= lerp(1.0, 0.6, saturate(-dir.y * 2));

    color += body(dir, -sunPosition, hardSunSize, sunColor, sunBloomColor, sunBloomHorizonColor);
    color += body(dir, -moonPosition, hardMoonSize, moonColor, moonBloomColor, moonBloomHorizonColor) * night;

    float3 cell = floor(dir * 180);
    float star = skyHash(cell);
    if (star > 0.996 && dir.y > 0)
    {
        float twinkle = 0.6 + 0.4 * sin(time * starTwinkleSpeed * 0.05 + star * 500);
        color += float3(0.9, 0.9, 1.0) * twinkle * saturate(night * 2 - 1) * saturate(dir.y * 4);
    }
    return float4(color, 1);
}

passes
{
    pass Sky
    {
        VS: skyVS
        PS: skyPS
    }
}
