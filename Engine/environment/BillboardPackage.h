#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "environment/Billboard.h"
#include "environment/BillboardVertex.h"
#include "render/StructuredBuffer.h"
#include "render/VertexBuffer.h"
#include "world/terrain/FoliagePackage.h"

class BillboardSystem;

// The foliage of one cell: one group per billboard kind in order of first
// use, turned into one list of per-instance vertices at each rebuild. It is
// filled and first rebuilt on a terrain worker: the vertices stay on the CPU
// until the main thread draws the package, which uploads them then (GL
// objects are made on the main thread only).
class BillboardPackage : public FoliagePackage {
public:
    explicit BillboardPackage(const BillboardSystem* system);
    ~BillboardPackage() override;

    // False when no kind has the name (nothing added).
    bool add(const std::wstring& name, const glm::dvec3& position, float spare, float rotation, float scale,
             const int32_t voxel[3]);

    // FoliagePackage
    void addBillboards(const std::wstring& name, double x, double y, double z, float rotation0, float rotation1,
                       float scale, int voxelX, int voxelY, int voxelZ) override;
    void removeInBox(int lowX, int lowY, int lowZ, int highX, int highY, int highZ) override;
    void removeNear(double x, double y, double z, float radius) override;
    // sheetSize 0: the billboard system's.
    void rebuild(double cellX, double cellY, double cellZ, float sheetSize, bool keepOrigin) override;
    void clear() override;
    void getOrigin(double& x, double& y, double& z) const override;

    // Main thread: uploads a changed vertex list, as per-instance vertices
    // or as records a vertex shader reads; false when nothing to draw.
    bool prepareDraw(bool asRecords = false);
    bool hasBillboards() const { return any; }
    uint32_t getInstanceCount() const { return instanceCount; }
    float getSpriteSheetSize() const { return spriteSheetSize; }
    const glm::dvec3& origin() const { return originPoint; }
    const std::vector<std::unique_ptr<Billboard>>& getGroups() const { return groups; }
    const std::vector<BillboardVertex>& getVertices() const { return vertices; }
    // The vertices as uploaded: whole billboards in a scrambled order, so
    // that drawing only the first part of the buffer thins the foliage
    // evenly over the cell instead of leaving out whole kinds or corners.
    static std::vector<BillboardVertex> thinningOrder(const std::vector<BillboardVertex>& vertices);
    VertexBuffer<BillboardVertex>& getVertexBuffer() { return gpuVertices; }
    StructuredBuffer<BillboardVertex>& getRecords() { return gpuRecords; }

private:
    const BillboardSystem* system;
    std::unordered_map<std::wstring, Billboard*> groupsByName;
    std::vector<std::unique_ptr<Billboard>> groups;
    glm::dvec3 originPoint{0.0};
    bool any = false;
    uint32_t instanceCount = 0;
    float spriteSheetSize = 2048.0f;
    std::vector<BillboardVertex> vertices;
    bool uploadPending = false;
    VertexBuffer<BillboardVertex> gpuVertices;
    StructuredBuffer<BillboardVertex> gpuRecords;
    mutable std::mutex lock;
};
