// The cloud particles' GPU records, member for member as the engine packs
// them (scalars only: the CPU records are tightly packed).
struct CloudParticle
{
    float px;
    float py;
    float pz;
    float ox;
    float oy;
    float oz;
    float fade;
    float vx;
    float vy;
    float vz;
    int kind;
    float extra0;
    float extra1;
};

struct CloudKind
{
    float rotationSpeed;
    float reserved0;
    float reserved1;
    float reserved2;
    float reserved3;
    float reserved4;
    float reserved5;
    int textureIndex;
    float scaleX;
    float scaleY;
    float scaleZ;
    float reserved6;
    float reserved7;
    float reserved8;
};

// The clouds stay within this distance of the camera on x and z.
static const float kCloudReach = 1480;
