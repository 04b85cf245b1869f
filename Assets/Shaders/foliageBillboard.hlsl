// Foliage billboards into the G-buffer: every instance is one quad of the
// shared four-corner strip, stood at its position, turned about the
// vertical axis by its rotation and cross angle, swaying at the top in the
// wind, and textured from its cell of the sprite sheet (cut out by opacity).
// The second pass draws the same quads without instancing (a software
// rasterizer shades instances one at a time): an indexed list of two
// triangles a quad whose vertex number picks the quad's record, four a
// quad, and the corner.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/gbufferOutput.hlsl"

Texture2D spriteSheet : register(t0);

// A quad's record member for member as the engine packs it (scalars only:
// BillboardVertex is tightly packed).
struct FoliageRecord
{
    float px;
    float py;
    float pz;
    float spare;
    float rotation;
    float crossAngle;
    float topLeftX;
    float topLeftY;
    float size;
    float scale;
    float cutLeft;
    float cutTop;
    float cutRight;
    float cutBottom;
    float cutReach;
};
StructuredBuffer<FoliageRecord> foliageRecords : register(t1);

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
    float4 cut : TEXCOORD8;
    float cutReach : TEXCOORD9;
};

struct FoliageOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float3 normal : NORMAL;
};

// Whether every pixel of the quad samples the sheet's level cutLevel or a
// finer one, so that it can be cut to where those levels pass the alpha
// test. A pixel steps over at most distance / focal length across the ray
// (in pixels), lengthened on the quad by 1 / cos of the angle between the
// ray and the quad's normal; the sway leans the quad by under 0.1 rad.
bool cutHolds(FoliageVertex v, float3 normal)
{
    float3 centre = mul(float4(v.position + float3(0, 0.5 * v.scale, 0), 1), positionOffset).xyz;
    float distance = length(centre);
    float reach = 0.8 * v.scale;
    float spread = min(1.0, reach / max(distance, 1e-3));
    float facing = abs(dot(normal, centre)) / max(distance, 1e-3) - 2.0 * spread - 0.1;
    float focal = min(abs(m_projectionMatrix[0][0]) * m_screenSize.x, abs(m_projectionMatrix[1][1]) * m_screenSize.y) * 0.5;
    // Cell widths a pixel steps over, with a quarter to spare for the
    // device's differences and the quad's shear.
    float step = 1.25 * (distance + reach) / (focal * max(facing, 1e-3) * 0.9 * v.scale);
    return facing > 0.05 && step < v.cutReach;
}

FoliageOut foliageQuad(FoliageVertex v)
{
    FoliageOut o;
    float turn = v.rotation + v.crossAngle;
    float c = cos(turn);
    float s = sin(turn);
    // The cell part (left, top, right, bottom) this corner stands at.
    float2 fraction = float2(v.corner.x + 0.5, 1 - v.corner.y);
    if (cutHolds(v, float3(-s, 0, c)))
        fraction = lerp(v.cut.xy, v.cut.zw, fraction);
    float2 quad = float2(fraction.x - 0.5, 1 - fraction.y);
    float2 corner = quad * v.scale;
    float3 local = float3(corner.x * c, corner.y, corner.x * s);
    float sway = sin(windTime * 1.7 + v.position.x * 0.7 + v.position.z * 0.5) * 0.08 * quad.y * v.scale;
    local.x += sway;
    local.z += sway * 0.5;
    float4 p = mul(float4(local + v.position, 1), positionOffset);
    o.position = mul(p, m_projectionViewMatrix);
    o.uv = (float2(v.topLeftX, v.topLeftY) + fraction * v.size) / max(spriteSheetSize, 1);
    o.normal = normalize(float3(-s * 0.3, 1, c * 0.3));
    return o;
}

FoliageOut foliageVS(FoliageVertex v)
{
    return foliageQuad(v);
}

FoliageOut foliagePulledVS(uint vertexId : SV_VertexID)
{
    FoliageRecord r = foliageRecords[vertexId >> 2];
    // The strip's order: bottom left, top left, bottom right, top right.
    uint corner = vertexId & 3;
    FoliageVertex v;
    v.corner = float4((corner & 2) != 0 ? 0.5 : -0.5, (corner & 1) != 0 ? 1.0 : 0.0, 0, 0);
    v.position = float3(r.px, r.py, r.pz);
    v.spare = r.spare;
    v.rotation = r.rotation;
    v.crossAngle = r.crossAngle;
    v.topLeftX = r.topLeftX;
    v.topLeftY = r.topLeftY;
    v.size = r.size;
    v.scale = r.scale;
    v.cut = float4(r.cutLeft, r.cutTop, r.cutRight, r.cutBottom);
    v.cutReach = r.cutReach;
    return foliageQuad(v);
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
    pass FoliagePulled
    {
        VS: foliagePulledVS
        PS: foliagePS
    }
}
