// The half-size clouds as they lie over one pixel of the picture: their
// colour, premultiplied, and the light they let through (the picture's
// share). The half-size target is cleared to (0, 0, 0, 1) and its depth is
// the farthest of each 2x2 of the scene's. Where the four half-size pixels
// around a pixel lie at its own depth it takes their bilinear blend; at a
// silhouette the nearest that does, and none when none does: that pixel is
// nearer than what its neighbours' clouds were drawn against (a blade of
// grass before the sky), and clouds are far. Include after
// frameConstants.hlsl, once the shader has declared m_cloudDepth and
// m_cloudTexture.

// The distance along the view of a depth-buffer value, from the frame's
// projection (row vectors: clip = view * M).
float cloudViewDistance(float depth)
{
    float z = (m_projectionMatrix._43 - depth * m_projectionMatrix._44) /
              (depth * m_projectionMatrix._34 - m_projectionMatrix._33);
    return abs(z);
}

// Whether each half-size depth stands for a pixel at this depth: both open
// sky, or both on the scene within a tenth of the distance.
float4 cloudSameDepth(float4 halves, float depth)
{
    if (depth >= 1)
    {
        return float4(halves >= 1);
    }
    float distance = cloudViewDistance(depth);
    float4 far = float4(cloudViewDistance(halves.x), cloudViewDistance(halves.y), cloudViewDistance(halves.z),
                        cloudViewDistance(halves.w));
    return float4(halves < 1) * float4(abs(far - distance) <= distance * 0.1);
}

// pixel: SV_Position's xy; depth: the scene's there. Without branches: a
// software rasterizer runs both sides of one for every pixel.
float4 cloudsOver(float2 pixel, float depth)
{
    uint2 halfSize = (m_screenSize + 1) / 2;
    float2 rcpHalf = 1.0 / float2(halfSize);
    // The half-size pixel centres around this pixel's centre.
    float2 h = pixel * 0.5 - 0.5;
    float2 base = floor(h);
    float2 f = h - base;
    // Gathered as (0, 1), (1, 1), (1, 0), (0, 0) of the four.
    float4 match = cloudSameDepth(m_cloudDepth.GatherRed(SpriteSampler, (base + 1) * rcpHalf), depth);
    // At a silhouette the nearest of those that match, read alone.
    float4 near = match * (float4((1 - f.x) * f.y, f.x * f.y, f.x * (1 - f.y), (1 - f.x) * (1 - f.y)) + 0.001);
    float best = max(max(near.x, near.y), max(near.z, near.w));
    float2 which = near.x == best ? float2(0, 1) : near.y == best ? float2(1, 1) : near.z == best ? float2(1, 0) : float2(0, 0);
    float2 uv = all(match > 0) ? (h + 0.5) * rcpHalf : (base + which + 0.5) * rcpHalf;
    float4 clouds = m_cloudTexture.SampleLevel(SpriteSampler, uv, 0);
    return best > 0 ? clouds : float4(0, 0, 0, 1);
}

// Whether the clouds over a pixel change it at all.
bool cloudsShow(float4 clouds)
{
    return clouds.a < 0.9995 || dot(clouds.rgb, float3(1, 1, 1)) > 0.0005;
}
