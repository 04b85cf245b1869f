// The steps of the bitonic sort of m_particleIndices whose pairs lie inside
// one block of SORT_BLOCK entries, run by one group in its shared memory:
// each entry's key is read once rather than at every step, and the steps
// cost a barrier each instead of a dispatch. A section length up to
// SORT_BLOCK runs the whole network of each block up to it; a longer one
// runs its steps below SORT_BLOCK (those above are single steps across the
// list). As sortIndexStep, it sorts only the first sortedLength entries.
// The including shader defines SORT_BLOCK and SORT_THREADS (powers of two,
// SORT_BLOCK at least twice SORT_THREADS) and includes indexSortStep.hlsl
// (for sortKey) before it. The pairs and their order are those of
// sortIndexStep, so both give the same list.

groupshared float blockKeys[SORT_BLOCK];
groupshared uint blockSlots[SORT_BLOCK];

void sortIndexBlock(uint group, uint thread, uint sectionLength, uint sortedLength)
{
    uint base = group * SORT_BLOCK;
    if (base >= sortedLength || (sectionLength > SORT_BLOCK && sectionLength > sortedLength))
        return;
    // A block longer than what is sorted sorts its first entries only.
    uint length = min(SORT_BLOCK, sortedLength);
    uint lastK = min(sectionLength, length);
    for (uint e = thread; e < length; e += SORT_THREADS)
    {
        uint slot = m_particleIndices[base + e];
        blockSlots[e] = slot;
        blockKeys[e] = sortKey(slot);
    }
    GroupMemoryBarrierWithGroupSync();
    uint firstK = sectionLength > SORT_BLOCK ? sectionLength : 2;
    for (uint k = firstK; k <= max(lastK, firstK); k *= 2)
    {
        for (uint j = min(k, length) / 2; j > 0; j /= 2)
        {
            for (uint p = thread; p < length / 2; p += SORT_THREADS)
            {
                uint i = ((p & ~(j - 1)) << 1) | (p & (j - 1));
                uint l = i + j;
                float ka = blockKeys[i];
                float kb = blockKeys[l];
                uint sa = blockSlots[i];
                uint sb = blockSlots[l];
                bool descending = ((base + i) & k) == 0;
                // Written either way: every lane of a SIMD group runs both
                // sides of a branch, a select costs less.
                bool swap = descending ? (ka < kb) : (ka > kb);
                blockKeys[i] = swap ? kb : ka;
                blockKeys[l] = swap ? ka : kb;
                blockSlots[i] = swap ? sb : sa;
                blockSlots[l] = swap ? sa : sb;
            }
            GroupMemoryBarrierWithGroupSync();
        }
    }
    for (uint w = thread; w < length; w += SORT_THREADS)
    {
        m_particleIndices[base + w] = blockSlots[w];
    }
}
