// Copies a texture into the bound target with one full-screen triangle made
// from the vertex ids (no vertex buffer); pass 1 scales the colour.
Texture2D source : register(t0);

cbuffer BlitParams : register(b0)
{
    float4 m_scale;
};

struct BlitVertex
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

BlitVertex fullScreenVS(uint id : SV_VertexID)
{
    BlitVertex o;
    o.uv = float2((id << 1) & 2, id & 2);
    o.position = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);
    return o;
}

float4 copyPS(BlitVertex v) : SV_Target0
{
    return source.Sample(PointSampler, v.uv);
}

float4 scalePS(BlitVertex v) : SV_Target0
{
    return source.Sample(BilinearSampler, v.uv) * m_scale;
}

passes
{
    pass Copy
    {
        VS: fullScreenVS
        PS: copyPS
    }
    pass Scale
    {
        VS: fullScreenVS
        PS: scalePS
    }
}
