#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/System.h"
#include "render/D3DObject.h"
#include "render/IWorldRenderable.h"
#include "render/ShaderPass.h"
#include "world/terrain/Terrain.h"

class MaterialSystem;
class Renderer;
class Shader;
class ShaderVariable;

// Draws the terrain's cells for the renderer: the geometry pass over the
// cells inside the camera's frustum, the shadow pass over every cell with
// the cascades it lies in, both with "Shaders/Terrain.hlsl" and the
// material system's texture arrays.
class TerrainRenderer : public IWorldRenderable, public D3DObject, public System {
public:
    // The material system may be null (slice 0 everywhere, no textures).
    TerrainRenderer(Terrain& terrain, Renderer& renderer, const MaterialSystem* materials);
    ~TerrainRenderer() override;

    void draw(const glm::mat4& view, const glm::mat4& projection) override;
    void drawShadow(const glm::mat4& matrix) override;
    const char* stepName() const override { return "terrain"; }

    // Material texture arrays when the registry has none (tests, tools).
    void setMaterialViews(gpu::ShaderResourceView* diffuse, gpu::ShaderResourceView* normal,
                          gpu::ShaderResourceView* glow);

    // Triangles of the geometry pass handed to a software rasterizer first;
    // each later batch is twice the one before.
    static constexpr int64_t kFirstBatchTriangles = 4096;
    // Cells whose box lies farther than these from the camera draw their
    // mesh's coarse forms (TerrainCellMesh::kCoarseBins): there a cube of
    // ground that wide spans a few pixels.
    static constexpr float kCoarseFrom[3] = {0.0f, 64.0f, 128.0f};
    // Off: every run of every cell drawn is drawn, all with the blending
    // pass: the same picture at more cost (to compare with).
    bool economise = true;
    // Off: every cell draws its full mesh (to compare with).
    bool coarseFar = true;

private:
    void bindMaterials();
    int formAt(const glm::vec3& translation) const;
    // The runs of each cell's mesh inside the view (geometry) or inside
    // each cascade of the cell's mask (shadow); returns the triangles drawn.
    // In the geometry pass, when `oneMaterial` is given, only the runs of
    // one material or only the blended ones (each has a pass of its own).
    int64_t drawCells(const std::vector<Terrain::DrawnCell>& cells, bool shadow,
                      const std::vector<Terrain::Frustum>& views, std::optional<bool> oneMaterial = {});

    Terrain& terrain;
    Renderer& renderer;
    int64_t batchSize = kFirstBatchTriangles;  // of the geometry pass's next batch
    const MaterialSystem* materials;
    Shader* shader = nullptr;
    ShaderPass* geometryPass = nullptr;
    ShaderPass* shadowPass = nullptr;
    ShaderPass* oneMaterialPass = nullptr;
    ShaderVariable *culling = nullptr, *translation = nullptr;
    SRVCell *diffuseMaps = nullptr, *normalMaps = nullptr, *glowMaps = nullptr;
    gpu::ShaderResourceView *diffuseView = nullptr, *normalView = nullptr, *glowView = nullptr;
    std::vector<Terrain::DrawnCell> scratch;
};
