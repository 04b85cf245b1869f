// Debug lines: camera-relative points drawn as a line list in a bright
// colour over the lit picture.
#include "Shaders/frameConstants.hlsl"

struct LineVertex
{
    float3 position : POSITION;
};

struct LineOut
{
    float4 position : SV_Position;
};

LineOut linesVS(LineVertex v)
{
    LineOut o;
    o.position = mul(float4(v.position, 1), m_projectionViewMatrix);
    return o;
}

float4 linesPS(LineOut i) : SV_Target0
{
    return float4(4, 0.2, 0.1, 1);
}

passes
{
    pass Lines
    {
        VS: linesVS
        PS: linesPS
    }
}
