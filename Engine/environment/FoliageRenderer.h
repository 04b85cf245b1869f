#pragma once
#include <vector>

#include "core/System.h"
#include "render/IWorldRenderable.h"
#include "render/IndexBuffer.h"
#include "render/ShaderPass.h"
#include "render/VertexBuffer.h"
#include "world/terrain/Terrain.h"

class BillboardPackage;
class Renderer;
class Shader;
class ShaderVariable;
class Texture;

// Draws the foliage packages of the visible cells into the G-buffer after
// the terrain: one instanced draw per cell, four corners an instance, all
// cells sharing the corner quad, the shader and the sprite sheet. On a
// software rasterizer, which shades instances one at a time, each cell is
// one indexed draw instead whose vertex shader reads the quads' records.
// Skipped while the user setting showGrass is off. Main thread only.
class FoliageRenderer : public System, public IWorldRenderable {
public:
    // terrain: whose visible cells are drawn (null: packages drawn by hand).
    FoliageRenderer(Terrain* terrain, Renderer& renderer);
    ~FoliageRenderer() override;
    FoliageRenderer(const FoliageRenderer&) = delete;
    FoliageRenderer& operator=(const FoliageRenderer&) = delete;

    void draw(const glm::mat4& view, const glm::mat4& projection) override;
    const char* stepName() const override { return "grass"; }
    // One package, camera-relative (tests draw a package of their own).
    void drawPackage(BillboardPackage& package, const glm::dvec3& camera, float cameraPitch);
    // Applies the pass and binds what every package shares; false: no shader.
    bool begin();
    void end();
    // Whether packages are drawn without instancing (set for the device at
    // construction; tests draw both ways). False: no such pass.
    bool setPulled(bool on);
    // How many of a package's instances are drawn with its cell's centre
    // this far from the camera: all up to kFullDensityDistance, then fewer
    // with the square of the distance.
    static uint32_t drawnInstances(uint32_t instances, float distance);
    static constexpr float kFullDensityDistance = 40.0f;

private:
    struct Corner {
        float x, y, pad0, pad1;
    };
    Terrain* terrain;
    Renderer& renderer;
    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
    ShaderPass* pulledPass = nullptr;
    bool pulled = false;
    // Two triangles a quad over its four vertex numbers, for quadCapacity quads.
    IndexBuffer quadIndices;
    uint32_t quadCapacity = 0;
    bool holdQuads(uint32_t quads);
    Texture* sheet = nullptr;
    ShaderVariable *positionOffset = nullptr, *viewCorrection = nullptr, *facingTypeCorrection = nullptr,
                   *spriteSheetSize = nullptr, *relativeTranslation = nullptr, *windTime = nullptr;
    SRVCell* sheetCell = nullptr;
    SRVCell* recordsCell = nullptr;
    VertexBuffer<Corner> corners;
    std::vector<Terrain::DrawnCell> scratch;
    float time = 0.0f;
};
