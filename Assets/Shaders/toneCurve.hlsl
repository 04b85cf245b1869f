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

float filmic(float x)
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

// The curve at one exposure, mapped so that the white point reaches 1, as
// constants for toneMapped: with h the high-dynamic-range colour,
// filmic(h * exposure) / filmic(white) =
//     (h (A h + P) + Q) / (h (A h + R) + S) * k - m,
// rational = (A, P, R, Q), scale = (S, k, m). Worked out once a draw, so
// that a pixel pays for the rational function alone.
void toneCurveAt(float exposure, out float4 rational, out float3 scale)
{
    float b = m_linearStrength * exposure;
    rational = float4(m_shoulderStrength * exposure * exposure, m_linearAngle * b, b, m_toeStrength * m_toeNumerator);
    float k = 1 / filmic(m_whitepoint);
    scale = float3(m_toeStrength * m_toeDenominator, k, m_toeNumerator / m_toeDenominator * k);
}

// High-dynamic-range colour through the curve of toneCurveAt.
float4 toneMapped(float3 hdr, float4 rational, float3 scale)
{
    float3 h = max(hdr, 0);
    float3 t = rational.x * h;
    float3 y = (h * (t + rational.y) + rational.w) / (h * (t + rational.z) + scale.x);
    return float4(saturate(y * scale.y - scale.z), 1);
}
