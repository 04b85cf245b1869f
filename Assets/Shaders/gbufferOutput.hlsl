// The geometry pass's two targets and the normal packed for them; every
// shader that draws into the G-buffer writes through these.
struct GBufferOut
{
    float4 albedo : SV_Target0;
    float2 normal : SV_Target1;
};

// Octahedral normal in two components (the normal target is R16G16).
float2 encodeNormal(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 e = n.xy;
    if (n.z < 0)
    {
        e = (1 - abs(n.yx)) * float2(n.x >= 0 ? 1 : -1, n.y >= 0 ? 1 : -1);
    }
    return e;
}
