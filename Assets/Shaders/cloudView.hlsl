// Whether a cloud puff can cover a pixel: it is in use and faded in, within
// the distance where clouds melt into the sky, and its quad (whatever way it
// turns) reaches into the view of the cloud projection. The draw and the
// gather before it ask the same question, so the gather keeps exactly the
// puffs the draw would shade. Include after frameConstants.hlsl and
// cloudRecords.hlsl.
bool cloudInView(CloudParticle p, CloudKind k, float4x4 projectionView)
{
    if (p.kind == 0 || k.scaleX <= 0)
    {
        return false;
    }
    float3 centre = float3(p.px, p.py, p.pz);
    float reach = k.scaleX * 0.7072 + 0.01;
    float4 centreClip = mul(float4(centre, 1), projectionView);
    // A side plane's distance in clip units: the reach times the length of
    // the plane's unnormalised normal.
    float2 scale = float2(m_projectionMatrix._11, m_projectionMatrix._22);
    float2 slack = reach * sqrt(scale * scale + 1);
    return !(!(p.fade > 0) || length(centre.xz) - reach > 1450 || centreClip.w < -reach ||
             abs(centreClip.x) - centreClip.w > slack.x || abs(centreClip.y) - centreClip.w > slack.y);
}
