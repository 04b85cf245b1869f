// A flat screen rectangle of the widgets: the unit quad scaled to "size"
// pixels at "screenPosition" (y from the bottom of the window) in "color".
cbuffer QuadColorConstants : register(b0)
{
    float4x4 projection;
    float2 screenPosition;
    float2 size;
    float4 color;
};

struct QuadVertex
{
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct QuadPixel
{
    float4 position : SV_Position;
};

QuadPixel vsQuad(QuadVertex v)
{
    QuadPixel o;
    float2 p = screenPosition + v.position * size;
    o.position = mul(float4(p, 0.0, 1.0), projection);
    return o;
}

float4 psQuad(QuadPixel p) : SV_Target
{
    return color;
}

passes
{
    pass Quad
    {
        VS: vsQuad
        PS: psQuad
    }
}
