/*
 * Collects one cell's placed billboards in groups by kind and flattens them into a vertex list for
 * the GPU. Adding and removing change only the groups; rebuild turns them into vertices and marks
 * an upload, and prepareDraw makes the GPU copy at the next draw. An edit therefore shows only
 * after a rebuild. The methods here that touch this state hold one mutex, as filling and drawing
 * can happen on different threads.
 */
#include "environment/BillboardPackage.h"

#include <algorithm>

#include "environment/BillboardSystem.h"

BillboardPackage::BillboardPackage(const BillboardSystem* system) : system(system) {}

BillboardPackage::~BillboardPackage() = default;

bool BillboardPackage::add(const std::wstring& name, const glm::dvec3& position, float spare, float rotation,
                           float scale, const int32_t voxel[3]) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = groupsByName.find(name);
    if (it != groupsByName.end()) {
        it->second->addInstances(position, spare, rotation, scale, voxel);
        return true;
    }
    // The system is asked only at a kind's first use in this package. A null system or an unknown
    // name leaves the groups as they were.
    std::unique_ptr<Billboard> group = system ? system->getBillboard(name) : nullptr;
    if (!group)
        return false;
    group->addInstances(position, spare, rotation, scale, voxel);
    // The map keeps a bare pointer to a group that the vector owns. Moving the unique_ptr does not
    // move the Billboard, so the pointer holds until clear empties both.
    groupsByName.emplace(name, group.get());
    groups.push_back(std::move(group));
    return true;
}

void BillboardPackage::addBillboards(const std::wstring& name, double x, double y, double z, float rotation0,
                                     float rotation1, float scale, int voxelX, int voxelY, int voxelZ) {
    // No lock is taken here because add takes it, and a std::mutex must not be locked twice by one
    // thread.
    const int32_t voxel[3] = {voxelX, voxelY, voxelZ};
    add(name, {x, y, z}, rotation0, rotation1, scale, voxel);
}

void BillboardPackage::removeInBox(int lowX, int lowY, int lowZ, int highX, int highY, int highZ) {
    std::lock_guard<std::mutex> guard(lock);
    const int low[3] = {lowX, lowY, lowZ}, high[3] = {highX, highY, highZ};
    for (auto& g : groups)
        std::erase_if(g->instances, [&](const BillboardInstance& b) {
            // Both corners belong to the box: low 4 and high 7 remove voxels 4 to 7 on that axis.
            // The quads of one billboard share its voxel, so they go together.
            for (int k = 0; k < 3; ++k)
                if (b.voxel[k] < low[k] || b.voxel[k] > high[k])
                    return false;
            return true;
        });
}

void BillboardPackage::removeNear(double x, double y, double z, float radius) {
    std::lock_guard<std::mutex> guard(lock);
    // Positions as stored (origin-relative after the first rebuild, as the
    // point is given); strictly closer than the radius.
    const float r2 = radius * radius;
    for (auto& g : groups)
        std::erase_if(g->instances, [&](const BillboardInstance& b) {
            // Subtracting in double before narrowing keeps short distances accurate far from the
            // world's origin.
            const float dx = float(b.position.x - x), dy = float(b.position.y - y), dz = float(b.position.z - z);
            return r2 > dx * dx + dy * dy + dz * dz;
        });
}

void BillboardPackage::rebuild(double cellX, double cellY, double cellZ, float sheetSize, bool keepOrigin) {
    std::lock_guard<std::mutex> guard(lock);
    spriteSheetSize = sheetSize > 0.0f ? sheetSize
                      : system         ? system->getSpriteSheetSize()
                                       : BillboardSystem::kDefaultSheetSize;
    if (!keepOrigin)
        originPoint = glm::dvec3(cellX, cellY, cellZ) * 32.0;
    instanceCount = 0;
    vertices.clear();
    for (auto& g : groups)
        for (BillboardInstance& b : g->instances) {
            // The stored position itself is changed, so an instance must go through this only
            // once; later rebuilds pass keepOrigin. With cellX 3124 the origin is 99968, and x
            // 100000.25 becomes 32.25, small enough for a float to hold precisely.
            if (!keepOrigin)
                b.position -= originPoint;
            BillboardVertex v;
            v.position[0] = float(b.position.x);
            v.position[1] = float(b.position.y);
            v.position[2] = float(b.position.z);
            v.spare = b.spare;
            v.rotation = b.rotation;
            v.crossAngle = b.crossAngle;
            v.topLeftX = g->topLeftX;
            v.topLeftY = g->topLeftY;
            v.size = g->size;
            v.scale = b.scale;
            for (int k = 0; k < 4; ++k)
                v.cut[k] = g->cut[k];
            v.cutReach = g->cutReach();
            vertices.push_back(v);
        }
    instanceCount = uint32_t(vertices.size());
    any = instanceCount > 0;
    uploadPending = true;
}

// The origin and the sheet size are kept. The pending upload makes the next prepareDraw reset the
// old GPU copies before it reports nothing to draw.
void BillboardPackage::clear() {
    std::lock_guard<std::mutex> guard(lock);
    groups.clear();
    groupsByName.clear();
    vertices.clear();
    instanceCount = 0;
    any = false;
    uploadPending = true;
}

void BillboardPackage::getOrigin(double& x, double& y, double& z) const {
    std::lock_guard<std::mutex> guard(lock);
    x = originPoint.x;
    y = originPoint.y;
    z = originPoint.z;
}

std::vector<BillboardVertex> BillboardPackage::thinningOrder(const std::vector<BillboardVertex>& vertices) {
    // A billboard's crossed quads follow each other, its first at angle 0.
    struct Run {
        uint32_t rank, first, count;
    };
    std::vector<Run> runs;
    for (uint32_t i = 0; i < vertices.size(); ++i) {
        // Angles 0, 1.57, 0, 1.57 give two runs of two quads, starting at 0 and 2. The test for an
        // empty list makes sure a run exists before its count is raised.
        if (runs.empty() || vertices[i].crossAngle == 0.0f) {
            // A fixed scramble of the billboard's ordinal (an odd multiplier
            // and a xor-shift), the same at every rebuild.
            uint32_t h = uint32_t(runs.size()) * 0x9E3779B1u;
            h ^= h >> 15;
            h *= 0x85EBCA77u;
            h ^= h >> 13;
            runs.push_back({h, i, 0});
        }
        ++runs.back().count;
    }
    // Each step of the scramble is reversible in 32 bits, so no two billboards share a rank.
    // Ordinal 0 gets rank 0, which keeps the first billboard in front.
    std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.rank < b.rank; });
    std::vector<BillboardVertex> out;
    out.reserve(vertices.size());
    for (const Run& r : runs)
        out.insert(out.end(), vertices.begin() + r.first, vertices.begin() + r.first + r.count);
    return out;
}

bool BillboardPackage::prepareDraw(bool asRecords) {
    std::lock_guard<std::mutex> guard(lock);
    // Both forms are reset, since either may still hold the list from before the last rebuild.
    // This comes before the test of any, so a package that became empty lets go of its old data
    // too.
    if (uploadPending) {
        uploadPending = false;
        gpuVertices.create(nullptr, 0, false);
        gpuRecords.release();
    }
    if (!any)
        return false;
    // Only the form drawn is made (both if a test draws both ways).
    if (asRecords ? !gpuRecords.getSRV() : !gpuVertices.getBuffer()) {
        const std::vector<BillboardVertex> drawn = thinningOrder(vertices);
        if (asRecords)
            gpuRecords.create(uint32_t(drawn.size()), drawn.data(), gpu::Usage::Immutable);
        else
            gpuVertices.create(drawn.data(), uint32_t(drawn.size()), false);
    }
    return asRecords ? gpuRecords.getSRV() != nullptr : gpuVertices.getBuffer() != nullptr;
}
