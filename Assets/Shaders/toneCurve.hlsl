// The filmic tone curve and its constants, one buffer for the tone map and
// for the bloom's last pass, which tone-maps the picture as it adds the bloom.
shared cbuffer ToneMapParams : register(b3)
{
    float m_whitepoint;
    float m_linearStrength;
    float m_linearAngle;
    float m_toeStrength;
    float m_toeNumerator;
    float m_toeDenominator;
    float m_shoulderStrength;
    float toneMapPad;
};

float3 filmic(float3 x)
{
    float a = m_shoulderStrength;
    float b = m_linearStrength;
    float c = m_linearAngle;
    float d = m_toeStrength;
    float e = m_toeNumerator;
    float f = m_toeDenominator;
    return ((x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f)) - e / f;
}

// The exposure of a luminance record; one that holds nothing sensible gives 1.
float usableExposure(float exposure)
{
    return (!(exposure > 0) || exposure > 100) ? 1 : exposure;
}

// High-dynamic-range colour at the exposure, mapped so that the white point
// reaches 1.
float4 toneMapped(float3 hdr, float exposure)
{
    float3 white = filmic(float3(m_whitepoint, m_whitepoint, m_whitepoint));
    return float4(saturate(filmic(max(hdr * exposure, 0)) / white), 1);
}
