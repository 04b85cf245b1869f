// Blend-shape deformation: one thread per vertex of a morphable part writes
// the base position and normal plus every target's difference times its
// weight into the model's deformed-vertex buffer at the part's offset.
// Slot 0 of the weights is the base shape's; the base itself stays whole.

#include "Shaders/morphRecords.hlsl"

StructuredBuffer<MorphVertex> m_targetsBuffer : register(t0);
RWStructuredBuffer<MorphVertex> m_output : register(u0);

cbuffer MorphParams : register(b2)
{
    int m_targetCount;
    int m_targetSize;
    int m_outputOffset;
    int m_groupOffset;
    float4 m_targetWeights[16];
};

[numthreads(64, 1, 1)]
void morphCS(uint3 id : SV_DispatchThreadID)
{
    int v = int(id.x) + m_groupOffset * 64;
    if (v >= m_targetSize)
    {
        return;
    }
    MorphVertex b = m_targetsBuffer[v];
    float3 p = float3(b.px, b.py, b.pz);
    float3 n = float3(b.nx, b.ny, b.nz);
    int count = min(m_targetCount, 64);
    for (int k = 1; k < count; ++k)
    {
        float w = m_targetWeights[k / 4][k % 4];
        if (w != 0)
        {
            MorphVertex d = m_targetsBuffer[k * m_targetSize + v];
            p += w * float3(d.px, d.py, d.pz);
            n += w * float3(d.nx, d.ny, d.nz);
        }
    }
    MorphVertex o;
    o.px = p.x;
    o.py = p.y;
    o.pz = p.z;
    o.nx = n.x;
    o.ny = n.y;
    o.nz = n.z;
    m_output[m_outputOffset + v] = o;
}

passes
{
    pass Deform
    {
        CS: morphCS
    }
}
