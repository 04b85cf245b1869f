// One step of a bitonic sort of m_particleIndices, farthest record first
// and free records last: the pair of entries stepCount apart is swapped
// where out of order, descending in sections whose sectionLength bit is
// clear and ascending in the others. Only the first sortedLength entries
// (a power of two) are sorted: the rest are free records already, and the
// steps of longer sections would merge them with free ones alone. The
// including shader declares
// m_particleIndices and livePosition (by a record's index: whether it is in
// use, and its camera-relative position) before it.

float sortKey(uint index)
{
    float3 p;
    return livePosition(index, p) ? dot(p, p) : -1;
}

void sortIndexStep(uint i, uint stepCount, uint sectionLength, uint sortedLength)
{
    uint l = i ^ stepCount;
    if (l <= i || l >= sortedLength || sectionLength > sortedLength)
        return;
    uint a = m_particleIndices[i];
    uint b = m_particleIndices[l];
    float ka = sortKey(a);
    float kb = sortKey(b);
    bool descending = (i & sectionLength) == 0;
    bool swap = descending ? (ka < kb) : (ka > kb);
    if (swap)
    {
        m_particleIndices[i] = b;
        m_particleIndices[l] = a;
    }
}
