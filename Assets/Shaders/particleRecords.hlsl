// The particle system's GPU records, member for member as the engine packs
// them (scalars only: the CPU records are tightly packed).
struct ParticleRecord
{
    float px;
    float py;
    float pz;
    float ox;
    float oy;
    float oz;
    float life;
    float vx;
    float vy;
    float vz;
    uint kindAndRotationX;
    uint spinAndRotationY;
    uint scaleAndRotationZ;
    uint flags;
    uint link;
};

struct LibraryRecord
{
    float maxAge;
    float rotationSpeed;
    float elasticity;
    float addR;
    float addG;
    float addB;
    float mulR;
    float mulG;
    float mulB;
    uint reserved0;
    uint reserved1;
    float scaleX;
    float scaleY;
    float scaleZ;
    float scaleSpeedX;
    float scaleSpeedY;
    float scaleSpeedZ;
    float accelX;
    float accelY;
    float accelZ;
    float ageToStartFading;
    float ageToStartShrinking;
    float fadeInAge;
    float growInAge;
    float speedCap;
    int blend;
    int orientation;
    float uMin;
    float vMin;
    float uMax;
    float vMax;
    int atlasSlice;
    int switchIndex;
};

struct AttractorRecord
{
    float px;
    float py;
    float pz;
    float accelX;
    float accelY;
    float accelZ;
    float velX;
    float velY;
    float velZ;
    float inverseWorld[16];
    int movementType;
};

cbuffer ParticleParams : register(b2)
{
    float3 playerMovement;
    int firstParticleIndex;
    float timePassed;
    uint m_sortJ;
    uint m_sortK;
    float particlePad;
};
