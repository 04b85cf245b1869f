// The full-screen triangle with the exposure of the luminance record read
// once a vertex and handed on flat: read in the pixel shader, a software
// rasterizer would fetch it from the buffer lane by lane for every pixel.
// Include it after fullScreenTriangle.hlsl and toneCurve.hlsl, once the
// shader has declared m_sharedLuminanceVars.
struct ExposedScreenVertex
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    nointerpolation float exposure : TEXCOORD1;
};

ExposedScreenVertex exposedScreenVS(uint id : SV_VertexID)
{
    ScreenVertex s = fullScreenVS(id);
    ExposedScreenVertex o;
    o.position = s.position;
    o.uv = s.uv;
    o.exposure = usableExposure(m_sharedLuminanceVars[0].exposure);
    return o;
}
