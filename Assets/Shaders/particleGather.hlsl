// Gathers the live particles of the sorted index list, in its order, and the
// instance count of the draw that reads them (six vertices an instance), so
// the draw shades no vertex of a free ring slot. One group: each thread
// counts the live entries of its run of the list, the counts are summed in
// order across the group, and each thread writes its run's live entries from
// its sum on. MAX_PARTICLE_COUNT is a multiple of 1024.
#include "Shaders/particleRecords.hlsl"

StructuredBuffer<ParticleRecord> m_particles : register(t0);
StructuredBuffer<uint> m_particleIndices : register(t1);
RWStructuredBuffer<uint> m_liveIndices : register(u0);
RWStructuredBuffer<uint> m_drawArguments : register(u1);

#define GATHER_THREADS 1024
static const uint kGatherRun = MAX_PARTICLE_COUNT / GATHER_THREADS;
groupshared uint gatherSums[GATHER_THREADS];
#include "Shaders/groupOffsets.hlsl"

// What the draw shows: a slot whose particle has life left.
bool liveSlot(uint slot)
{
    return !(m_particles[slot].life <= 0);
}

[numthreads(1024, 1, 1)]
void gatherCS(uint3 id : SV_GroupThreadID)
{
    uint t = id.x;
    uint first = t * kGatherRun;
    uint live = 0;
    for (uint i = 0; i < kGatherRun; ++i)
    {
        live += liveSlot(m_particleIndices[first + i]) ? 1 : 0;
    }
    uint at = groupOffset(t, live);
    for (uint j = 0; j < kGatherRun; ++j)
    {
        uint slot = m_particleIndices[first + j];
        if (liveSlot(slot))
        {
            m_liveIndices[at] = slot;
            at += 1;
        }
    }
    writeDrawArguments(t, 6);
}

passes
{
    pass Gather
    {
        CS: gatherCS
    }
}
