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

// The same lights as constants, two rows each: direction and intensity, then
// colour. Every pixel reads the same lights; a software rasterizer reads a
// structured buffer lane by lane but a constant once. The engine fills rows
// past its list with a dark light straight down.
static const int kDirectionalConstants = 4;
