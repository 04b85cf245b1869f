// One directional light as the light manager's buffer holds it (28 bytes,
// the CPU's DirectionalLight).
struct DirectionalLightRecord
{
    float directionX;
    float directionY;
    float directionZ;
    float intensity;
    float colorR;
    float colorG;
    float colorB;
};
