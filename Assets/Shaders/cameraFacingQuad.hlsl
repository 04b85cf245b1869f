// Camera-facing quads drawn from no vertex data, six vertices an instance
// (or four as a strip): the corners of the two triangles, where a corner
// lies once turned in the view plane, and its place in the texture. The
// including shader includes frameConstants.hlsl (the view matrix) before it.
static const float2 kQuadCorners[6] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
// Outside the clip volume: where every vertex of a quad not drawn goes.
static const float4 kHiddenVertex = {2, 2, 2, 1};

float2 quadCorner(uint vertexId)
{
    return kQuadCorners[vertexId % 6];
}

// The same quad as a four-vertex strip an instance (a third fewer vertices
// shaded): bottom left, top left, bottom right, top right.
float2 quadStripCorner(uint vertexId)
{
    return float2((vertexId & 2) != 0 ? 1 : -1, (vertexId & 1) != 0 ? 1 : -1);
}

// A corner of the quad of that width about centre, turned by spin (radians)
// in the view plane.
float3 quadCornerPosition(float3 centre, float2 corner, float spin, float width)
{
    float2 turned = float2(corner.x * cos(spin) - corner.y * sin(spin), corner.x * sin(spin) + corner.y * cos(spin));
    float3 right = float3(m_viewMatrix._11, m_viewMatrix._21, m_viewMatrix._31);
    float3 up = float3(m_viewMatrix._12, m_viewMatrix._22, m_viewMatrix._32);
    return centre + (right * turned.x + up * turned.y) * width * 0.5;
}

// The corner's texture coordinates, (0, 0) at the top left.
float2 quadCornerUV(float2 corner)
{
    return corner * float2(0.5, -0.5) + 0.5;
}
