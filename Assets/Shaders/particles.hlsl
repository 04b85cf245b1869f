// Draws every ring slot in sorted order as a camera-facing quad (six
// vertices an instance, no vertex data): free records collapse outside the
// view. Colours are premultiplied: additive kinds write no opacity.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/particleRecords.hlsl"
#include "Shaders/cameraFacingQuad.hlsl"

StructuredBuffer<ParticleRecord> m_particles : register(t0);
StructuredBuffer<LibraryRecord> m_libData : register(t1);
StructuredBuffer<uint> m_particleIndices : register(t2);
Texture2DArray particleTextures : register(t3);

struct ParticleVertex
{
    float4 position : SV_Position;
    float3 uvSlice : TEXCOORD0;
    float4 color : COLOR0;
    float3 add : COLOR1;
};

ParticleVertex particleVS(uint vertexId : SV_VertexID, uint instanceId : SV_InstanceID)
{
    ParticleVertex o;
    ParticleRecord p = m_particles[m_particleIndices[instanceId]];
    o.uvSlice = float3(0, 0, 0);
    o.color = float4(0, 0, 0, 0);
    o.add = float3(0, 0, 0);
    if (p.life <= 0)
    {
        o.position = kHiddenVertex;
        return o;
    }
    LibraryRecord lib = m_libData[p.kindAndRotationX & 0xFFFF];
    float age = max(lib.maxAge - p.life, 0);
    float variation = float(p.scaleAndRotationZ & 0xFFFF) / 128.0;
    float size = (lib.scaleX + lib.scaleSpeedX * age) * (1 + variation);
    if (lib.maxAge > lib.ageToStartShrinking && age > lib.ageToStartShrinking)
        size *= saturate(1 - (age - lib.ageToStartShrinking) / (lib.maxAge - lib.ageToStartShrinking));
    if (lib.growInAge > 0)
        size *= saturate(age / lib.growInAge);
    float spin = float(p.spinAndRotationY & 0xFFFF) / 128.0 * 0.017453292 + lib.rotationSpeed * age;
    float2 corner = quadCorner(vertexId);
    float3 world = quadCornerPosition(float3(p.px, p.py, p.pz), corner, spin, size);
    o.position = mul(float4(world, 1), m_projectionViewMatrix);
    float2 uv = quadCornerUV(corner);
    o.uvSlice = float3(lerp(lib.uMin, lib.uMax, uv.x), lerp(lib.vMin, lib.vMax, uv.y), float(lib.atlasSlice));
    float opacity = 1;
    if (lib.maxAge > lib.ageToStartFading && age > lib.ageToStartFading)
        opacity = saturate(1 - (age - lib.ageToStartFading) / (lib.maxAge - lib.ageToStartFading));
    if (lib.fadeInAge > 0)
        opacity *= saturate(age / lib.fadeInAge);
    // The sign of the opacity carries the blend: negative for additive kinds.
    o.color = float4(lib.mulR, lib.mulG, lib.mulB, lib.blend == 0 ? -opacity : opacity);
    o.add = float3(lib.addR, lib.addG, lib.addB);
    return o;
}

float4 particlePS(ParticleVertex i) : SV_Target0
{
    float4 t = particleTextures.Sample(BilinearSampler, i.uvSlice);
    bool additive = i.color.a < 0;
    float opacity = abs(i.color.a);
    float3 rgb = (t.rgb * i.color.rgb + i.add * t.a) * opacity;
    return float4(rgb, additive ? 0 : t.a * opacity);
}

passes
{
    pass Draw
    {
        VS: particleVS
        PS: particlePS
    }
}
