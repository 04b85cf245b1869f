// Draws every ring slot in sorted order as a camera-facing quad (six
// vertices an instance, no vertex data): free records collapse outside the
// view. Colours are premultiplied: additive kinds write no opacity. Blended
// kinds are lit like the scene (ambient, the suns through their shadows,
// the normal map turning the quad's facing); additive kinds give light and
// take none. Every kind fades out where it nears the scene's depth.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/particleRecords.hlsl"
#include "Shaders/cameraFacingQuad.hlsl"
#include "Shaders/forwardLight.hlsl"

StructuredBuffer<ParticleRecord> m_particles : register(t0);
StructuredBuffer<LibraryRecord> m_libData : register(t1);
StructuredBuffer<uint> m_particleIndices : register(t2);
Texture2DArray particleTextures : register(t3);
Texture2DArray particleNormals : register(t4);
Texture2D m_depthTexture : register(t6);

// How deep (world units) a particle fades into what it meets.
static const float kSoftDepth = 0.5;

struct ParticleVertex
{
    float4 position : SV_Position;
    float3 uvSlice : TEXCOORD0;
    float4 color : COLOR0;
    float3 add : COLOR1;
    float3 relative : TEXCOORD1;
};

ParticleVertex particleVS(uint vertexId : SV_VertexID, uint instanceId : SV_InstanceID)
{
    ParticleVertex o;
    ParticleRecord p = m_particles[m_particleIndices[instanceId]];
    o.uvSlice = float3(0, 0, 0);
    o.color = float4(0, 0, 0, 0);
    o.add = float3(0, 0, 0);
    o.relative = float3(0, 0, 0);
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
    o.relative = world;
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

// The quad's normal from the normal map, in the frame of the view plane.
float3 particleNormal(float2 uv)
{
    float3 m = particleNormals.Sample(BilinearSampler, float3(uv, 0)).xyz * 2 - 1;
    float3 right = float3(m_viewMatrix._11, m_viewMatrix._21, m_viewMatrix._31);
    float3 up = float3(m_viewMatrix._12, m_viewMatrix._22, m_viewMatrix._32);
    float3 back = float3(m_viewMatrix._13, m_viewMatrix._23, m_viewMatrix._33);
    return normalize(right * m.x + up * m.y + back * max(m.z, 0.001));
}

// 1 in the open, falling to 0 where the scene lies just behind the particle.
float depthFade(float4 position, float3 relative)
{
    float depth = m_depthTexture.Load(int3(int2(position.xy), 0)).r;
    if (depth >= 1)
    {
        return 1;
    }
    float2 ndc = float2(position.x * m_rcpScreenSize.x * 2 - 1, 1 - position.y * m_rcpScreenSize.y * 2);
    float4 h = mul(float4(ndc, depth, 1), m_inverseProjectionViewMatrix);
    return saturate((length(h.xyz / h.w) - length(relative)) / kSoftDepth);
}

float4 particlePS(ParticleVertex i) : SV_Target0
{
    float4 t = particleTextures.Sample(BilinearSampler, i.uvSlice);
    bool additive = i.color.a < 0;
    float opacity = abs(i.color.a) * depthFade(i.position, i.relative);
    float3 tint = t.rgb * i.color.rgb;
    if (!additive)
    {
        tint *= forwardLight(i.relative, particleNormal(i.uvSlice.xy), 1);
    }
    float3 rgb = (tint + i.add * t.a) * opacity;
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
