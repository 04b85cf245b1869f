// The particle ring's compute passes. Pass 0 copies the frame's new
// particles into the ring from the first index on; pass 1 ages and moves
// every live particle (camera-relative positions follow the camera's
// movement); pass 2 is one step of the bitonic sort of the draw order,
// farthest live particle first, free records last, and pass 3 the steps of
// that sort inside blocks of the list (the particle system defines
// PARTICLE_SORT_BLOCK and PARTICLE_SORT_THREADS). The sort follows the
// gather (particleGather.hlsl), which puts the live slots first.
#include "Shaders/particleRecords.hlsl"

RWStructuredBuffer<ParticleRecord> m_particles : register(u0);
RWStructuredBuffer<uint> m_particleIndices : register(u1);
StructuredBuffer<LibraryRecord> m_libData : register(t0);
StructuredBuffer<ParticleRecord> m_newParticles : register(t1);
StructuredBuffer<AttractorRecord> m_attractors : register(t2);
// The gather's draw arguments: the live count is the second.
StructuredBuffer<uint> m_liveCount : register(t3);

[numthreads(HALF_MAX_PARTICLE_ADDITION_PER_FRAME, 1, 1)]
void copyCS(uint3 id : SV_DispatchThreadID)
{
    for (uint part = 0; part < 2; ++part)
    {
        uint i = id.x + part * HALF_MAX_PARTICLE_ADDITION_PER_FRAME;
        ParticleRecord p = m_newParticles[i];
        if (p.life > 0)
        {
            uint slot = (uint(firstParticleIndex) + i) % MAX_PARTICLE_COUNT;
            m_particles[slot] = p;
        }
    }
}

[numthreads(SQUARE_OF_MAX_PARTICLE_COUNT, 1, 1)]
void simulateCS(uint3 id : SV_DispatchThreadID)
{
    uint i = id.x;
    ParticleRecord p = m_particles[i];
    if (p.life <= 0)
        return;
    LibraryRecord lib = m_libData[p.kindAndRotationX & 0xFFFF];
    float3 v = float3(p.vx, p.vy, p.vz) + float3(lib.accelX, lib.accelY, lib.accelZ) * timePassed;
    uint slot = p.flags & 0x7F;
    if (slot != 0)
    {
        AttractorRecord a = m_attractors[slot];
        float3 toward = float3(a.px, a.py, a.pz) - float3(p.px, p.py, p.pz);
        float3 pull = toward * float3(a.accelX, a.accelY, a.accelZ);
        if (a.movementType == 2)
            v = toward * float3(a.velX, a.velY, a.velZ);
        else
            v += pull * timePassed;
    }
    float speed = length(v);
    if (speed > lib.speedCap && speed > 0)
        v *= lib.speedCap / speed;
    p.vx = v.x;
    p.vy = v.y;
    p.vz = v.z;
    p.px += v.x * timePassed - playerMovement.x;
    p.py += v.y * timePassed - playerMovement.y;
    p.pz += v.z * timePassed - playerMovement.z;
    p.ox -= playerMovement.x;
    p.oy -= playerMovement.y;
    p.oz -= playerMovement.z;
    p.life -= timePassed;
    if (p.life <= 0)
    {
        p.life = 0;
        if (lib.switchIndex != 0)
        {
            LibraryRecord next = m_libData[lib.switchIndex];
            p.life = next.maxAge;
            p.kindAndRotationX = (p.kindAndRotationX & 0xFFFF0000) | uint(lib.switchIndex);
        }
    }
    m_particles[i] = p;
}

bool livePosition(uint index, out float3 position)
{
    ParticleRecord p = m_particles[index];
    position = float3(p.px, p.py, p.pz);
    return p.life > 0;
}

#include "Shaders/indexSortStep.hlsl"

// The gather lays the live slots out first: sorting the first power of two
// entries that holds them sorts the whole list.
uint sortedLength()
{
    uint live = m_liveCount[1];
    return live <= 2 ? 2 : 2u << firstbithigh(live - 1);
}

[numthreads(1024, 1, 1)]
void sortCS(uint3 id : SV_DispatchThreadID)
{
    sortIndexStep(id.x, m_sortJ, m_sortK, sortedLength());
}

#define SORT_BLOCK PARTICLE_SORT_BLOCK
#define SORT_THREADS PARTICLE_SORT_THREADS
#include "Shaders/indexSortBlock.hlsl"

[numthreads(PARTICLE_SORT_THREADS, 1, 1)]
void sortBlockCS(uint3 group : SV_GroupID, uint3 thread : SV_GroupThreadID)
{
    sortIndexBlock(group.x, thread.x, m_sortK, sortedLength());
}

passes
{
    pass Copy
    {
        CS: copyCS
    }
    pass Simulate
    {
        CS: simulateCS
    }
    pass Sort
    {
        CS: sortCS
    }
    pass SortBlock
    {
        CS: sortBlockCS
    }
}
