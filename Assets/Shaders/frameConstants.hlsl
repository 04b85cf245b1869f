// The engine's per-frame constants and the shadow cascades, one buffer each
// for every shader that includes this file.
shared cbuffer FrameConstants : register(b0)
{
    float4x4 m_viewMatrix;
    float4x4 m_projectionMatrix;
    float4x4 m_projectionViewMatrix;
    float4x4 m_inverseProjectionViewMatrix;
    uint2 m_screenSize;
    float2 m_rcpScreenSize;
    float2 m_halfPixel;
    float m_nearPlaneDistance;
    float m_farPlaneDistance;
    float m_emissiveIntensity;
};

shared cbuffer ShadowConstants : register(b1)
{
    float4x4 m_shadowMatrices[3];
    float4 m_shadowSplitDepths;
};
