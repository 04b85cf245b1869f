// One triangle that covers the screen, made from the vertex id alone (no
// vertex buffer), with the texture coordinates of the screen's pixels.
struct ScreenVertex
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

ScreenVertex fullScreenVS(uint id : SV_VertexID)
{
    ScreenVertex o;
    o.uv = float2((id << 1) & 2, id & 2);
    o.position = float4(o.uv * float2(2, -2) + float2(-1, 1), 0, 1);
    return o;
}
