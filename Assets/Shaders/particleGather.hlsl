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

// After the draw's four arguments, the group counts of the sort's
// dispatches for the live count the group found, two a section length
// (by its power of two): the steps inside blocks of PARTICLE_SORT_BLOCK,
// then a step across the list. The sort orders the first power of two
// entries holding the live ones; a longer section has nothing to do.
void writeSortGroups(uint t)
{
    if (t >= 64)
        return;
    uint live = gatherSums[GATHER_THREADS - 1];
    uint sorted = live <= 2 ? 2 : 2u << firstbithigh(live - 1);
    uint k = 1u << (t / 2);
    uint groups = 0;
    if (t % 2 == 0)
        groups = k <= PARTICLE_SORT_BLOCK || k <= sorted ? (sorted + PARTICLE_SORT_BLOCK - 1) / PARTICLE_SORT_BLOCK : 0;
    else
        groups = k <= sorted ? (sorted + 1023) / 1024 : 0;
    m_drawArguments[4 + 3 * t] = groups;
    m_drawArguments[5 + 3 * t] = 1;
    m_drawArguments[6 + 3 * t] = 1;
}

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
    writeSortGroups(t);
}

passes
{
    pass Gather
    {
        CS: gatherCS
    }
}
