// The cloud ring's compute passes. Pass 0 copies the frame's new particles
// into the ring from the first index on; pass 1 drifts every particle,
// follows the camera's movement (positions are camera-relative) and wraps
// clouds that fall behind to the far side; pass 2 is one step of the
// bitonic sort of an index list, farthest first; pass 3 gathers the drawn
// list's puffs that can cover a pixel, in its order, and the instance count
// of the draw that reads them.
#include "Shaders/frameConstants.hlsl"
#include "Shaders/cloudRecords.hlsl"
#include "Shaders/cloudView.hlsl"

RWStructuredBuffer<CloudParticle> m_particles : register(u0);
RWStructuredBuffer<uint> m_particleIndices : register(u1);
RWStructuredBuffer<uint> m_visibleIndices : register(u2);
RWStructuredBuffer<uint> m_drawArguments : register(u3);
StructuredBuffer<CloudParticle> m_newParticles : register(t0);
StructuredBuffer<CloudKind> m_libData : register(t1);
StructuredBuffer<uint> m_drawnIndices : register(t2);

cbuffer CloudProcessParams : register(b2)
{
    float4x4 gatherProjectionViewMatrix;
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
    sortIndexStep(id.x, sort_stepCount, sort_sectionLength, MAX_CLOUD_PARTICLE_COUNT);
}

// One group: each thread tests a run of the drawn list (64 entries, one bit
// each), the runs' counts are summed in order across the group, and each
// thread writes its kept puffs from its run's start on, so the gathered
// list keeps the drawn list's far-to-near order.
#define GATHER_THREADS 256
static const uint kGatherRun = MAX_CLOUD_PARTICLE_COUNT / GATHER_THREADS;
groupshared uint gatherSums[GATHER_THREADS];
#include "Shaders/groupOffsets.hlsl"

[numthreads(256, 1, 1)]
void gatherCS(uint3 id : SV_GroupThreadID)
{
    uint t = id.x;
    uint first = t * kGatherRun;
    uint2 keep = uint2(0, 0);
    uint kept = 0;
    for (uint i = 0; i < kGatherRun; ++i)
    {
        CloudParticle p = m_particles[m_drawnIndices[first + i]];
        if (cloudInView(p, m_libData[p.kind], gatherProjectionViewMatrix))
        {
            if (i < 32)
            {
                keep.x |= 1u << i;
            }
            else
            {
                keep.y |= 1u << (i - 32);
            }
            kept += 1;
        }
    }
    uint at = groupOffset(t, kept);
    for (uint j = 0; j < kGatherRun; ++j)
    {
        uint bit = j < 32 ? (keep.x >> j) & 1u : (keep.y >> (j - 32)) & 1u;
        if (bit != 0)
        {
            m_visibleIndices[at] = m_drawnIndices[first + j];
            at += 1;
        }
    }
    writeDrawArguments(t, 4);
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
    pass Gather
    {
        CS: gatherCS
    }
}
