// What the model shaders share of the geometry pass: its targets, the
// normal packed for them, and the turn of a model by its rotation.
#include "Shaders/gbufferOutput.hlsl"

float3 rotateByQuaternion(float4 q, float3 v)
{
    float3 t = 2 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
