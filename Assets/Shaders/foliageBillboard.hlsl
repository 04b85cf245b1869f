// Foliage billboards into the G-buffer: every instance is one quad of the
// shared four-corner strip, stood at its position, turned about the
// vertical axis by its rotation and cross angle, swaying at the top in the
// wind, and textured from its cell of the sprite sheet (cut out by opacity).
#include "Shaders/frameConstants.hlsl"
#include "Shaders/gbufferOutput.hlsl"

Texture2D spriteSheet : register(t0);

cbuffer FoliageParams : register(b2)
{
    float4x4 positionOffset;
    float4x4 viewCorrection;
    float4x4 facingTypeCorrection;
    float3 relativeTranslation;
    float spriteSheetSize;
    float windTime;
    float foliagePad0;
    float foliagePad1;
    float foliagePad2;
};

struct FoliageVertex
{
    float4 corner : POSITION;
    float3 position : TEXCOORD0; // {i}
    float spare : TEXCOORD1;
    float rotation : TEXCOORD2;
    float crossAngle : TEXCOORD3;
    float topLeftX : TEXCOORD4;
    float topLeftY : TEXCOORD5;
    float size : TEXCOORD6;
    float scale : TEXCOORD7;
};

struct FoliageOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : NORMAL;
};

FoliageOut foliageVS(FoliageVertex v)
{
    FoliageOut o;
    float turn = v.rotation + v.crossAngle;
    float c = cos(turn);
    float s = sin(turn);
    float2 corner = v.corner.xy * v.scale;
    float3 local = float3(corner.x * c, corner.y, corner.x * s);
    float sway = sin(windTime * 1.7 + v.position.x * 0.7 + v.position.z * 0.5) * 0.08 * v.corner.y * v.scale;
    local.x += sway;
    local.z += sway * 0.5;
    float4 p = mul(float4(local + v.position, 1), positionOffset);
    o.position = mul(p, m_projectionViewMatrix);
    float2 cell = float2(v.corner.x + 0.5, 1 - v.corner.y);
    o.uv = (float2(v.topLeftX, v.topLeftY) + cell * v.size) / max(spriteSheetSize, 1);
    o.normal = normalize(float3(-s * 0.3, 1, c * 0.3));
    return o;
}

GBufferOut foliagePS(FoliageOut i)
{
    float4 t = spriteSheet.Sample(SpriteSampler, i.uv);
    clip(t.a - 0.5);
    GBufferOut o;
    o.albedo = float4(t.rgb, 1);
    o.normal = encodeNormal(normalize(i.normal));
    return o;
}

passes
{
    pass Foliage
    {
        VS: foliageVS
        PS: foliagePS
    }
}
