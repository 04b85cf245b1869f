#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/random/mersenne_twister.hpp>
#include <glm/vec3.hpp>

#include "core/System.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/CellKey.h"
#include "world/terrain/TerrainVertex.h"
#include "world/terrain/Voxel.h"
#include "world/terrain/VoxelChange.h"
#include "world/terrain/VoxelGrid.h"

class btRigidBody;
class btDefaultMotionState;
class CellCollisionShape;
class Biome;
class Material;
class GameObject;
class VoxelChunk;
class FoliagePackage;
class CellMeshBuffer;
class CellMeshUploader;
class RigidBodyHost;
struct CellBuildContext;

// One cell of 32 by 32 by 32 voxels. Its grid holds 34 points per axis: the
// cell's own voxels followed by copies of the first two voxels of the next
// cell on that axis, which contouring needs.
class Cell : public System {
public:
    static constexpr int kSize = 32;
    static constexpr int kGrid = 34;
    static constexpr int kGridPoints = kGrid * kGrid * kGrid;
    static constexpr int kColumns = kGrid * kGrid;
    static constexpr int gridIndex(int x, int y, int z) { return (z * kGrid + x) * kGrid + y; }
    static constexpr int columnIndex(int x, int z) { return z * kGrid + x; }
    static constexpr int maskIndex(int dx, int dy, int dz) { return 9 * (dz + 1) + 3 * (dx + 1) + (dy + 1); }

    // Contouring's deduplicated vertex: position and the grid index of the
    // solid voxel that supplies its material.
    struct MeshVertex {
        glm::vec3 position;
        std::int32_t materialVoxel;
    };
    struct FoliageRemoval {
        double x, y, z;
        float radius;
    };
    struct FoliageAddition {
        std::wstring name;
        double x, y, z;  // relative to the package origin
        float rotation0, rotation1;
        float scale;
        std::int32_t voxelX, voxelY, voxelZ;
    };

    Cell();
    ~Cell() override;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    // Stores the key and decodes the coordinates.
    void setKey(cellKey k);

    // Build on a build task: heights, caves, vertices, materials, recorded
    // changes, foliage and contouring, with the body when asked. GPU upload
    // happens later.
    void build(cellKey k, std::uint32_t seed, const CellBuildContext& context, bool withBody = true);

    // Makes the calling thread's contouring scratch, which its first
    // contour would otherwise make.
    static void prepareThread();

    // Contouring steps, in the order contour() runs them.
    void placeVertices();
    void buildMesh();
    void computeFaceNormals();
    // The drawn vertex list, three per triangle, with smoothed normals.
    void assembleVertices();
    void buildBody();
    // Clears every per-cell contour list, then runs the steps from buildMesh
    // on; buildBody only when asked (any old body goes either way).
    void contour(bool withBody = true);
    // What contour leaves for a grid with no face: empty lists, no body, no
    // neighbour flags (no storage is taken for the lists).
    void clearContour();
    // Main thread: contour again after an edit (deltas and materials come from
    // the voxels); uploads when given an uploader. A body still in the physics
    // world is taken out first.
    void recontour(CellMeshUploader* uploader = nullptr, bool withBody = true);
    // The body alone for a cell that has none, meshed again from the grid:
    // the same triangles as the drawn mesh, without its materials, normals
    // or neighbour flags (a loaded cell keeps no mesh lists). Touches only
    // this cell, so several cells may run it at once.
    void buildBodyFromGrid();
    void flagNeighbour(int fx, int fy, int fz);
    // Main thread: creates the GPU buffer from finalVertices and empties the lists.
    void uploadMesh(CellMeshUploader& uploader);
    // Hands the mesh lists' storage to the shared pool; the lists are empty.
    void releaseMeshLists();
    // The density samples and column biomes only serve the build; a loaded
    // cell hands them to the pool (placeVertices then does nothing).
    void releaseBuildData();
    // Deletes the body and its parts; the caller removed it from the physics world.
    void destroyBody();
    // Remembers the physics world that holds the body, so deletion can take it out.
    void setBodyHost(RigidBodyHost* host) { bodyHost = host; }
    RigidBodyHost* getBodyHost() const { return bodyHost; }

    // Writes the part of a dense chunk that lies in this grid.
    void applyVoxelChunk(const VoxelChunk& chunk, VoxelChangeList& changes);
    // Queues the foliage that grows on a placed voxel (flushed by the caller).
    void applyPlacement(int localX, int localY, int localZ, const VoxelChange& change, const CellBuildContext& context);
    void flushBillboardRemovals();
    void flushBillboardAdditions();

    // Reads whatever form the grid has; editVoxel makes it dense first.
    const Voxel voxelAt(int x, int y, int z) const { return voxels[gridIndex(x, y, z)]; }
    Voxel& editVoxel(int x, int y, int z) { return voxels.edit(gridIndex(x, y, z)); }
    bool isSolid(int x, int y, int z) const { return voxels.material(gridIndex(x, y, z)) != 0; }
    glm::vec3 vertexPosition(int x, int y, int z) const;
    bool hasBody() const { return body != nullptr; }

    std::vector<TerrainVertex> finalVertices;
    std::vector<MeshVertex> meshVertices;
    std::vector<std::uint16_t> indices;
    cellKey key = 0;
    std::int32_t cellX = 0, cellY = 0, cellZ = 0;
    std::unique_ptr<CellMeshBuffer> vertexBuffer;
    std::uint32_t triangleCount = 0;
    // Triangles of the last contour, uploaded or not: a cell without any
    // never needs a body.
    std::uint32_t surfaceTriangles = 0;
    bool objectsOnServer = false;
    VoxelGrid voxels;
    std::vector<float> density;
    // The surface height of each column; kept while the cell is loaded, for
    // the ambience (cave or open ground) under the player.
    std::vector<double> columnHeight;
    std::vector<const Biome*> columnBiome;
    // The dominant biome's weight in each column: what biome caves fade by.
    std::vector<double> columnWeight;
    std::vector<glm::vec3> faceNormals;
    std::unique_ptr<FoliagePackage> foliage;
    bool dirty = false;
    std::atomic<bool> busy{false};
    std::vector<GameObject*> placedObjects;
    btRigidBody* body = nullptr;
    btDefaultMotionState* motionState = nullptr;
    CellCollisionShape* collisionShape = nullptr;
    std::atomic<bool> expanded{false};
    boost::random::mt19937 random;
    std::array<std::atomic<std::uint8_t>, 27> neighbourMask{};
    std::vector<FoliageRemoval> foliageRemovals;
    std::vector<FoliageAddition> foliageAdditions;
    bool foliageChanged = false;

    // Build steps in the order build() runs them, around the cave pass,
    // placeVertices and contour (CellBuild.cpp).
    void fillHeightField(const CellBuildContext& context);
    void assignSurfaceMaterials(const CellBuildContext& context);
    void scatterSurfaceFoliage(const Material& material, const glm::vec3& normal, int x, int y, int z,
                               const CellBuildContext& context);
    void assignLayerMaterials(const CellBuildContext& context);
    void applyBlockChanges(const Pallidor::Common::BlockChangeSet& changes);
    void scatterChangeFoliage(const Pallidor::Common::BlockChangeSet& changes, const CellBuildContext& context);

    // Densities nearer zero than this count as neither side of the surface.
    static constexpr float kClearDensity = 1.0e-18f;

private:
    enum class Solidity { empty, solid, mixed };
    Solidity gridSolidity() const;
    bool densitiesAllNegative() const;
    // The mesh loop: the drawn mesh also takes each vertex's material voxel
    // and the neighbour flags, the body's only positions and indices.
    template <bool kDrawn>
    void meshGrid();
    void queueFoliageAdditions(const Material& material, double worldX, double worldY, double worldZ, int x, int y,
                               int z, const CellBuildContext& context);
    bool isEmptyAbove(int x, int y, int z) const { return y >= kGrid - 1 || !isSolid(x, y + 1, z); }

    RigidBodyHost* bodyHost = nullptr;
};
