// The block cursor: the unit cube's edges scaled by the grid size, moved to
// the aimed block (camera-relative), drawn in the inverse of the picture
// under them so they show on any ground.
#include "Shaders/frameConstants.hlsl"

Texture2D m_diffuseInversionTexture : register(t0);

cbuffer CubeParams : register(b2)
{
    float4x4 translation;
    float3 size;
    float distance;
    float3 color;
    float cubePad;
};

struct CubeVertex
{
    float3 position : POSITION;
};

struct CubeOut
{
    float4 position : SV_Position;
};

CubeOut cubeVS(CubeVertex v)
{
    CubeOut o;
    float4 p = mul(float4(v.position * size, 1), translation);
    o.position = mul(p, m_projectionViewMatrix);
    return o;
}

float4 cubePS(CubeOut i) : SV_Target0
{
    float3 under = m_diffuseInversionTexture.Load(int3(int2(i.position.xy), 0)).rgb;
    return float4((1 - saturate(under)) * color, 1);
}

passes
{
    pass Cursor
    {
        VS: cubeVS
        PS: cubePS
    }
}
