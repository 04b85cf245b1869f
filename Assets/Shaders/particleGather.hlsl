// Lays the ring's slots out for the sort and the draw: the live ones first,
// in slot order, then the free ones, and the draw's instance count (six
// vertices an instance), so the sort orders only as many entries as there
// are live particles and the draw shades no vertex of a free slot. One
// group: each thread counts the live slots of its run of the ring, the
// counts are summed in order across the group, and each thread writes its
// run's live slots from its sum on and its free ones after all the live
// ones. MAX_PARTICLE_COUNT is a multiple of 1024.
#include "Shaders/particleRecords.hlsl"

StructuredBuffer<ParticleRecord> m_particles : register(t0);
RWStructuredBuffer<uint> m_particleIndices : register(u0);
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
        live += liveSlot(first + i) ? 1 : 0;
    }
    uint at = groupOffset(t, live);
    uint freeAt = gatherSums[GATHER_THREADS - 1] + first - at;
    for (uint j = 0; j < kGatherRun; ++j)
    {
        uint slot = first + j;
        if (liveSlot(slot))
        {
            m_particleIndices[at] = slot;
            at += 1;
        }
        else
        {
            m_particleIndices[freeAt] = slot;
            freeAt += 1;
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
