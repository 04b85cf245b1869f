// A deformed vertex of a morph model, member for member as the engine packs
// its MorphVertex records (scalars only: the CPU records are tightly packed).
struct MorphVertex
{
    float px;
    float py;
    float pz;
    float nx;
    float ny;
    float nz;
};
