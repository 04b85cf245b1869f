// The cloud ring's compute passes. Pass 0 copies the frame's new particles
// into the ring from the first index on; pass 1 drifts every particle,
// follows the camera's movement (positions are camera-relative) and wraps
// clouds that fall behind to the far side; pass 2 is one step of the
// bitonic sort of an index list, farthest first.
#include "Shaders/cloudRecords.hlsl"

RWStructuredBuffer<CloudParticle> m_particles : register(u0);
RWStructuredBuffer<uint> m_particleIndices : register(u1);
StructuredBuffer<CloudParticle> m_newParticles : register(t0);
StructuredBuffer<CloudKind> m_libData : register(t1);

cbuffer CloudProcessParams : register(b2)
{
    float3 playerMovement;
    int firstParticleIndex;
    float timePassed;
    uint sort_stepCount;
    uint sort_sectionLength;
    float processPad;
};

[numthreads(HALF_MAX_CLOUD_PARTICLE_ADDITION_PER_FRAME, 1, 1)]
void addCS(uint3 id : SV_DispatchThreadID)
{
    for (uint part = 0; part < 2; ++part)
    {
        uint i = id.x + part * HALF_MAX_CLOUD_PARTICLE_ADDITION_PER_FRAME;
        uint slot = (uint(firstParticleIndex) + i) % MAX_CLOUD_PARTICLE_COUNT;
        m_particles[slot] = m_newParticles[i];
    }
}

float wrapAround(float v)
{
    if (v > kCloudReach)
        return v - 2 * kCloudReach;
    if (v < -kCloudReach)
        return v + 2 * kCloudReach;
    return v;
}

[numthreads(SQUARE_OF_MAX_CLOUD_PARTICLE_COUNT, 1, 1)]
void advanceCS(uint3 id : SV_DispatchThreadID)
{
    uint i = id.x;
    CloudParticle p = m_particles[i];
    if (p.kind == 0)
        return;
    p.px += p.vx * timePassed - playerMovement.x;
    p.py += p.vy * timePassed - playerMovement.y;
    p.pz += p.vz * timePassed - playerMovement.z;
    // A whole cloud moves across together: its centre decides.
    float cx = p.px - p.ox;
    float cz = p.pz - p.oz;
    p.px += wrapAround(cx) - cx;
    p.pz += wrapAround(cz) - cz;
    p.fade = saturate(p.fade + timePassed * 0.25);
    m_particles[i] = p;
}

bool livePosition(uint index, out float3 position)
{
    CloudParticle p = m_particles[index];
    position = float3(p.px, p.py, p.pz);
    return p.kind != 0;
}

#include "Shaders/indexSortStep.hlsl"

[numthreads(128, 1, 1)]
void sortCS(uint3 id : SV_DispatchThreadID)
{
    sortIndexStep(id.x, sort_stepCount, sort_sectionLength);
}

passes
{
    pass Add
    {
        CS: addCS
    }
    pass Advance
    {
        CS: advanceCS
    }
    pass Sort
    {
        CS: sortCS
    }
}
