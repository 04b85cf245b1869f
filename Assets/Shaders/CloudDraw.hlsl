// Draws the cloud particles in the order of the index list as camera-facing
// textured quads (a four-vertex strip an instance, no vertex data), each cut
// to the part of it where its texture can show. The list is the gathered
// one: only puffs that can cover a pixel, far to near.
// The far plane of the cloud projection lies beyond the world's: the depth
// written for the test against the terrain comes from the frame's own
// projection, held just inside its far plane, so the terrain hides clouds
// behind it and the dome never does.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/cloudRecords.hlsl"
#include "Shaders/cameraFacingQuad.hlsl"
#include "Shaders/forwardLight.hlsl"

StructuredBuffer<CloudParticle> m_particles : register(t0);
StructuredBuffer<CloudKind> m_libData : register(t1);
StructuredBuffer<uint> m_particleIndices : register(t2);
Texture2DArray particleTextures : register(t3);
// Per texture slice, for each mip level the sampler can pick, the texture
// rectangle outside which that level and every finer one has no opacity.
StructuredBuffer<float4> m_textureBounds : register(t6);
static const uint kBoundLevels = 8;
// Clouds this far away on x and z begin to melt into the sky.
static const float kMeltFrom = 1050;

cbuffer CloudDrawParams : register(b2)
{
    float4x4 cloudProjectionViewMatrix;
    float3 playerMovement;
    float timePassed;
    float3 sunColor;
    float sunHeight;
    float cloudTimeBrightnessModifier;
    // Texels of the particle textures a pixel steps over on a puff 1 unit
    // wide at a clip depth of 1 (0: unknown, every puff drawn whole).
    float textureStepScale;
    float drawPad1;
    float drawPad2;
};

struct CloudVertex
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    // One a puff: the rasterizer need not interpolate it.
    nointerpolation float slice : TEXCOORD1;
    float4 color : COLOR0;
};

// Where a puff's texture can show. The quad lies in a plane facing the
// camera, so its texture coordinates step alike from pixel to pixel all
// over it and the sampler picks one mip level for it: the nearest to log2
// of the largest step of a coordinate (in texels), which is at most the
// step's length. The quad is cut to where the level nearest to log2 of
// that length (a little over, for rounding) and every finer one have
// opacity, so each pixel left out would have read none.
float4 textureBounds(float3 centre, float width, uint slice)
{
    float depth = mul(float4(centre, 1), cloudProjectionViewMatrix).w;
    uint level = kBoundLevels - 1;
    if (depth > 0 && textureStepScale > 0)
    {
        level = uint(clamp(floor(log2(textureStepScale * depth / width) + 0.55), 0, kBoundLevels - 1));
    }
    return m_textureBounds[slice * kBoundLevels + level];
}

// How far a puff has melted into the sky (1 not at all) where the whole
// quad's interpolation of its corners' values puts it at a point of the
// quad: the cut quad then melts exactly as the whole quad would, but for
// the sliver between the two quads' diagonals, where the difference is the
// melt's departure from a plane over the puff. across and upward: the
// whole quad's half sides.
float meltAt(float2 centre, float2 across, float2 upward, float2 at)
{
    float4 distance = float4(length(centre - across - upward), length(centre - across + upward),
                             length(centre + across - upward), length(centre + across + upward));
    // bottom left, top left, bottom right, top right
    float4 melt = saturate((1450 - distance) / (1450 - kMeltFrom));
    // The strip's two triangles meet on the diagonal from top left to
    // bottom right, where at.x + at.y is 0.
    return at.x + at.y <= 0 ? melt.x + (melt.z - melt.x) * (at.x + 1) * 0.5 + (melt.y - melt.x) * (at.y + 1) * 0.5
                            : melt.w + (melt.y - melt.w) * (1 - at.x) * 0.5 + (melt.z - melt.w) * (1 - at.y) * 0.5;
}

CloudVertex cloudVS(uint vertexId : SV_VertexID, uint instanceId : SV_InstanceID)
{
    CloudVertex o;
    CloudParticle p = m_particles[m_particleIndices[instanceId]];
    o.uv = float2(0, 0);
    o.slice = 0;
    o.color = float4(0, 0, 0, 0);
    CloudKind k = m_libData[p.kind];
    float3 centre = float3(p.px, p.py, p.pz);
    float2 corner = quadStripCorner(vertexId);
    // The corner of the cut quad: its texture coordinates, and where they
    // lie on the whole quad.
    float4 bounds = textureBounds(centre, k.scaleX, uint(k.textureIndex));
    float2 uv = float2(corner.x < 0 ? bounds.x : bounds.z, corner.y > 0 ? bounds.y : bounds.w);
    float2 cut = float2(uv.x * 2 - 1, 1 - uv.y * 2);
    float spin = k.rotationSpeed * (p.ox + p.oz) * 0.05;
    float3 world = quadCornerPosition(centre, cut, spin, k.scaleX);
    float3 across = quadCornerPosition(float3(0, 0, 0), float2(1, 0), spin, k.scaleX);
    float3 upward = quadCornerPosition(float3(0, 0, 0), float2(0, 1), spin, k.scaleX);
    // Past the cloud projection's far plane (the whole quad's corner, as
    // the melt below is the whole quad's): not drawn.
    float4 wholeClip = mul(float4(centre + across * corner.x + upward * corner.y, 1), cloudProjectionViewMatrix);
    if (wholeClip.z > wholeClip.w)
    {
        o.position = kHiddenVertex;
        return o;
    }
    float4 clip = mul(float4(world, 1), cloudProjectionViewMatrix);
    float4 scene = mul(float4(world, 1), m_projectionViewMatrix);
    float depth = scene.w > 0 ? min(scene.z / scene.w, 0.99999) : 0.99999;
    o.position = float4(clip.xy, depth * clip.w, clip.w);
    o.uv = uv;
    o.slice = float(k.textureIndex);
    // Lit by the scene's lights: the ambient light and the sun and moon, the
    // top (the mesh box's upper half) facing up and the underside down, the
    // light wrapping round the puff; tinted by the low sun near the horizon
    // and scaled by the time of day.
    float horizon = saturate(1 - abs(sunHeight) * 4);
    float3 facing = p.oy < 0 ? float3(0, -1, 0) : float3(0, 1, 0);
    float3 lights = forwardLight(world, facing, 0.6);
    float3 light = lerp(float3(1, 1, 1), sunColor, horizon * 0.6) * lights * (0.6 + 0.4 * cloudTimeBrightnessModifier);
    float shade = 1.0;
    o.color = float4(light * shade, saturate(p.fade) * meltAt(centre.xz, across.xz, upward.xz, cut));
    return o;
}

float4 cloudPS(CloudVertex i) : SV_Target0
{
    float4 t = particleTextures.Sample(BilinearSampler, float3(i.uv, i.slice));
    // A texel too faint to show is left out: a software rasterizer then
    // skips the blend wherever a whole block of pixels is left out.
    clip(t.a * i.color.a - 1.0 / 512);
    return float4(t.rgb * i.color.rgb, t.a * i.color.a);
}

passes
{
    pass Draw
    {
        VS: cloudVS
        PS: cloudPS
    }
}
