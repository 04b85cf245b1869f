// The full-screen triangle with the exposure of the luminance record and
// the tone curve at that exposure, worked out once a vertex and handed on
// flat: read in the pixel shader, a software rasterizer would fetch the
// record from the buffer lane by lane and work out the curve's constants
// for every pixel. Include it after fullScreenTriangle.hlsl and
// toneCurve.hlsl, once the shader has declared m_sharedLuminanceVars.
struct ExposedScreenVertex
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    nointerpolation float exposure : TEXCOORD1;
    nointerpolation float4 curve : TEXCOORD2;
    nointerpolation float3 curveScale : TEXCOORD3;
};

ExposedScreenVertex exposedScreenVS(uint id : SV_VertexID)
{
    ScreenVertex s = fullScreenVS(id);
    ExposedScreenVertex o;
    o.position = s.position;
    o.uv = s.uv;
    o.exposure = usableExposure(m_sharedLuminanceVars[0].exposure);
    toneCurveAt(o.exposure, o.curve, o.curveScale);
    return o;
}
