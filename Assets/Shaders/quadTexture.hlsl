// A textured screen rectangle of the widgets: the unit quad scaled to "size"
// pixels at "screenPosition" (y from the bottom of the window), through the
// orthographic "projection"; the picture spans topLeftUV .. topLeftUV + uvOffset
// and its opacity is multiplied by "alpha". Pictures are sampled with the
// engine's SpriteSampler.
cbuffer QuadTextureConstants : register(b0)
{
    float4x4 projection;
    float2 screenPosition;
    float2 size;
    float2 topLeftUV;
    float2 uvOffset;
    float alpha;
    float quadPadding0;
    float quadPadding1;
    float quadPadding2;
};

Texture2D<float4> quadPicture : register(t0);

struct QuadVertex
{
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
};

struct QuadPixel
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

QuadPixel vsQuad(QuadVertex v)
{
    QuadPixel o;
    float2 p = screenPosition + v.position * size;
    o.position = mul(float4(p, 0.0, 1.0), projection);
    o.uv = topLeftUV + v.uv * uvOffset;
    return o;
}

float4 psQuad(QuadPixel p) : SV_Target
{
    float4 c = quadPicture.Sample(SpriteSampler, p.uv);
    c.a *= alpha;
    return c;
}

passes
{
    pass Quad
    {
        VS: vsQuad
        PS: psQuad
    }
}
