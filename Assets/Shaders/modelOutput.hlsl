// What the model shaders share of the geometry pass: its two targets, the
// normal packed for them, and the turn of a model by its rotation.
struct GBufferOut
{
    float4 albedo : SV_Target0;
    float2 normal : SV_Target1;
};

float3 rotateByQuaternion(float4 q, float3 v)
{
    float3 t = 2 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}

// Octahedral normal in two components (the normal target is R16G16).
float2 encodeModelNormal(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 e = n.xy;
    if (n.z < 0)
    {
        e = (1 - abs(n.yx)) * float2(n.x >= 0 ? 1 : -1, n.y >= 0 ? 1 : -1);
    }
    return e;
}
