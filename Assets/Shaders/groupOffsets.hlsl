// Where each thread of a one-group gather writes: the including shader
// defines GATHER_THREADS and declares groupshared uint
// gatherSums[GATHER_THREADS] and RWStructuredBuffer<uint> m_drawArguments
// before it. Given the count a thread keeps, returns the sum
// of the counts of the threads before it; afterwards gatherSums[last] holds
// the group's total.
uint groupOffset(uint t, uint count)
{
    gatherSums[t] = count;
    GroupMemoryBarrierWithGroupSync();
    for (uint step = 1; step < GATHER_THREADS; step *= 2)
    {
        uint before = t >= step ? gatherSums[t - step] : 0;
        GroupMemoryBarrierWithGroupSync();
        gatherSums[t] += before;
        GroupMemoryBarrierWithGroupSync();
    }
    return gatherSums[t] - count;
}

// The draw's arguments for the kept instances, written by the last thread:
// vertices an instance, instances, first vertex, first instance.
void writeDrawArguments(uint t, uint verticesPerInstance)
{
    if (t == GATHER_THREADS - 1)
    {
        m_drawArguments[0] = verticesPerInstance;
        m_drawArguments[1] = gatherSums[GATHER_THREADS - 1];
        m_drawArguments[2] = 0;
        m_drawArguments[3] = 0;
    }
}
