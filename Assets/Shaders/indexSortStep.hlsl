// One step of a bitonic sort of m_particleIndices, largest key first: the
// pair of entries stepCount apart is swapped where out of order, descending
// in sections whose sectionLength bit is clear and ascending in the others.
// The including shader declares m_particleIndices and sortKey (a record's
// key by index) before it.
void sortIndexStep(uint i, uint stepCount, uint sectionLength)
{
    uint l = i ^ stepCount;
    if (l <= i)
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
