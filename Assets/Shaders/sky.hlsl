// The sky dome: one triangle on the far plane behind everything, coloured
// from the view direction: a horizon-to-zenith gradient blended from day to
// night, the sun with its glow, the moon's picture through its round filter,
// and at night the stars of the star mask tinted by the star colours. Pass 1
// (3-D clouds off) lays the three drifting 2-D cloud layers over it.
// A software rasterizer runs both sides of every branch, so the moon's and
// the stars' samples would cost every pixel: the passes after the first two
// leave out the moon's picture, or the stars as well, and Sky.cpp draws them
// over the rows and the rectangle where nothing left out can show, the first
// two passes over the rest. Each pixel comes out as the first two give it.
// Colours are linear and may exceed 1 (the frame is HDR until tone mapping).

// Slices 0-2 the layers' coverage (white, in the opacity), 3-5 their heights.
Texture2DArray cloudTextures : register(t0);
// Slice 0 where the stars are, slice 1 their colours.
Texture2DArray starTextures : register(t1);
Texture2D moonTexture : register(t2);
Texture2D moonFilter : register(t3);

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
    float3 cloudColor;
    float cloudBrightnessModifier;
};

// What is the same for every pixel of the dome (the night factor, the star
// field's turn and twinkle, the moon's axes, the discs' edges, the glows'
// colours and how far each body is above the horizon) is worked out by the
// three vertices, in the same operations the pixels did, and
// the direction's far-plane point is interpolated (it is linear on screen),
// so a pixel does only its own share.
struct SkyVertex
{
    float4 position : SV_Position;
    float4 far : TEXCOORD0;
    nointerpolation float4 frame : TEXCOORD1;
    nointerpolation float3 moonSide : TEXCOORD2;
    nointerpolation float3 moonUp : TEXCOORD3;
    // The sun disc's outer and inner edge cosines, the sun's and the moon's
    // height factors.
    nointerpolation float4 bodies : TEXCOORD4;
    // The glows' colours before their falloff; the moon's (w) its disc's width.
    nointerpolation float4 sunGlow : TEXCOORD5;
    nointerpolation float4 moonGlow : TEXCOORD6;
    // The stars' twinkle phase and their fade in at dusk.
    nointerpolation float4 starFrame : TEXCOORD7;
};

// 1 at midnight, 0 at noon: the clock's own day-to-night factor.
float nightFactor()
{
    float s = sin(time * 3.1415 / (lengthOfDay * 0.5));
    return ((1 - abs(s) + 1) * s + 1) * 0.5;
}

SkyVertex skyVS(uint id : SV_VertexID)
{
    SkyVertex o;
    float2 uv = float2((id << 1) & 2, id & 2);
    float2 ndc = uv * float2(2, -2) + float2(-1, 1);
    o.position = float4(ndc, 1, 1);
    o.far = mul(float4(ndc, 1, 1), inverseViewProjection);
    // Round the zenith, turning with the year.
    float turn = yearlyTime / max(secondsPerYear, 1) * 6.2831853;
    o.frame = float4(nightFactor(), cos(turn), sin(turn), 0);
    float3 toMoon = -moonPosition;
    o.moonSide = normalize(abs(toMoon.y) < 0.99 ? cross(float3(0, 1, 0), toMoon) : float3(1, 0, 0));
    o.moonUp = cross(toMoon, o.moonSide);
    float3 toSun = -sunPosition;
    float sunRadius = 2.0 / max(hardSunSize, 1.0);
    o.bodies = float4(cos(sunRadius), cos(sunRadius * 0.7), saturate(toSun.y * 8 + 0.5), saturate(toMoon.y * 8 + 0.5));
    o.sunGlow = float4(lerp(sunBloomHorizonColor, sunBloomColor, saturate(toSun.y * 2)), 0);
    o.moonGlow = float4(lerp(moonBloomHorizonColor, moonBloomColor, saturate(toMoon.y * 2)), 2.0 / max(hardMoonSize, 1.0) * 2);
    o.starFrame = float4(time * starTwinkleSpeed * 0.05, saturate(o.frame.x * 2 - 1), 0, 0);
    return o;
}

float skyHash(float3 cell)
{
    return frac(sin(dot(cell, float3(12.9898, 78.233, 37.719))) * 43758.5453);
}

// The sun's hard disc and its wide glow.
float3 sun(float3 dir, float3 toSun, SkyVertex i)
{
    float d = saturate(dot(dir, toSun));
    float disc = smoothstep(i.bodies.x, i.bodies.y, d);
    float3 glow = i.sunGlow.rgb * pow(d, 48) * 0.6;
    return (sunColor * 6 * disc + glow) * i.bodies.z;
}

// The moon's disc: its picture where the filter lets it through, and the
// glow around it. Without `picture` only the glow, which is what it gives
// away from the disc.
float3 moon(float3 dir, float3 toMoon, SkyVertex i, float night, bool picture)
{
    float2 uv = float2(dot(dir, i.moonSide), -dot(dir, i.moonUp)) / i.moonGlow.w + 0.5;
    float3 color = float3(0, 0, 0);
    if (picture && dot(dir, toMoon) > 0 && all(uv >= 0) && all(uv <= 1))
    {
        float4 surface = moonTexture.Sample(TrilinearSamplerClamp, uv);
        float filter = moonFilter.Sample(TrilinearSamplerClamp, uv).r;
        color = surface.rgb * moonColor * 6 * surface.a * filter;
    }
    float d = saturate(dot(dir, toMoon));
    float3 glow = i.moonGlow.rgb * pow(d, 48) * 0.6;
    return (color + glow) * i.bodies.w * night;
}

// Where the star mask has a star, its colour, twinkling, fading in at dusk.
float3 stars(float3 dir, float2 turn, float night, float2 star)
{
    // By day (the night factor at a half or less) no star shows: the whole
    // dome skips the two samples.
    if (dir.y <= 0 || night <= 0.5)
    {
        return float3(0, 0, 0);
    }
    float2 flat = dir.xz / (1 + dir.y);
    flat = float2(flat.x * turn.x - flat.y * turn.y, flat.x * turn.y + flat.y * turn.x);
    float mask = starTextures.SampleLevel(BilinearSampler, float3(flat * 3, 0), 0).r;
    float3 tint = starTextures.SampleLevel(BilinearSampler, float3(flat * 0.7, 1), 0).rgb;
    float twinkle = 0.6 + 0.4 * sin(star.x + skyHash(floor(float3(flat * 768, 0))) * 500);
    return tint * mask * 2 * twinkle * star.y * saturate(dir.y * 4);
}

// Without `starry` no stars: what they give below the horizon and while the
// night factor is at a half or less.
float3 skyColor(float3 dir, SkyVertex i, bool moonPicture, bool starry)
{
    float night = i.frame.x;
    float up = pow(saturate(dir.y), 0.5);
    float3 day = lerp(dayHorizonColor, daySkyColor, up);
    float3 dark = lerp(nightHorizonColor, nightSkyColor, up);
    float3 color = lerp(day, dark, night);
    // Below the horizon the ground's haze darkens towards the bottom.
    color *= lerp(1.0, 0.6, saturate(-dir.y * 2));
    color += sun(dir, -sunPosition, i);
    color += moon(dir, -moonPosition, i, night, moonPicture);
    if (starry)
    {
        color += stars(dir, i.frame.yz, night, i.starFrame.xy);
    }
    return color;
}

float3 viewDirection(SkyVertex i)
{
    return normalize(i.far.xyz / i.far.w);
}

float4 skyPS(SkyVertex i) : SV_Target0
{
    return float4(skyColor(viewDirection(i), i, true, true), 1);
}

float4 skyAwayFromMoonPS(SkyVertex i) : SV_Target0
{
    return float4(skyColor(viewDirection(i), i, false, false), 1);
}

float4 skyStarsAwayFromMoonPS(SkyVertex i) : SV_Target0
{
    return float4(skyColor(viewDirection(i), i, false, true), 1);
}

// The three layers on a plane above, each larger and slower than the last,
// lit by the day's light and shaded where their heights fall away from the
// sun; they thin out towards the horizon.
float4 cloudLayers(SkyVertex i, bool moonPicture, bool starry)
{
    float3 dir = viewDirection(i);
    float3 color = skyColor(dir, i, moonPicture, starry);
    if (dir.y <= 0.02)
    {
        return float4(color, 1);
    }
    float2 plane = dir.xz / dir.y;
    float night = i.frame.x;
    float3 light = lerp(float3(1, 1, 1), float3(0.12, 0.14, 0.22), night) * (1 + cloudBrightnessModifier);
    float2 toSun = normalize(-sunPosition.xz + float2(0.0001, 0));
    for (int k = 0; k < 3; ++k)
    {
        float scale = 0.35 / (k + 1);
        float2 uv = plane * scale + float2(time * 0.0008, time * 0.0003) / (k + 1);
        float cover = cloudTextures.Sample(BilinearSampler, float3(uv, k)).a;
        float height = cloudTextures.Sample(BilinearSampler, float3(uv, k + 3)).r;
        float ahead = cloudTextures.Sample(BilinearSampler, float3(uv + toSun * 0.01, k + 3)).r;
        float shade = saturate(0.75 + (ahead - height) * 2.5);
        float amount = cover * saturate((dir.y - 0.02) * 6);
        color = lerp(color, cloudColor * light * shade, amount);
    }
    return float4(color, 1);
}

float4 skyLayerPS(SkyVertex i) : SV_Target0
{
    return cloudLayers(i, true, true);
}

float4 skyLayerAwayFromMoonPS(SkyVertex i) : SV_Target0
{
    return cloudLayers(i, false, false);
}

float4 skyLayerStarsAwayFromMoonPS(SkyVertex i) : SV_Target0
{
    return cloudLayers(i, false, true);
}

passes
{
    pass Sky
    {
        VS: skyVS
        PS: skyPS
    }
    pass SkyWithCloudLayer
    {
        VS: skyVS
        PS: skyLayerPS
    }
    pass SkyAwayFromMoon
    {
        VS: skyVS
        PS: skyAwayFromMoonPS
    }
    pass SkyStarsAwayFromMoon
    {
        VS: skyVS
        PS: skyStarsAwayFromMoonPS
    }
    pass SkyWithCloudLayerAwayFromMoon
    {
        VS: skyVS
        PS: skyLayerAwayFromMoonPS
    }
    pass SkyWithCloudLayerStarsAwayFromMoon
    {
        VS: skyVS
        PS: skyLayerStarsAwayFromMoonPS
    }
}
