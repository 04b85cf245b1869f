// The average-luminance record kept from frame to frame (24 bytes).
struct LuminanceVars
{
    float adaptedLuminance;
    float frameLuminance;
    float exposure;
    float frameCount;
    float minLuminance;
    float maxLuminance;
};
