/*
 * Copies boxes of voxels out of the loaded cells, writes edited boxes back and exchanges them with
 * the network. A copied chunk stays in the editor's list until it is applied with freeChunk set.
 * Local and received edits meet in writeChunk, which updates cells, foliage, network and hooks in
 * that order. Chunks are dense while edited and sparse when sent, so a received one is unpacked
 * before it is written.
 */
#include "world/terrain/VoxelChunkEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/DebugOutput.h"
#include "world/terrain/Cell.h"
#include "world/terrain/CellLookup.h"
#include "world/terrain/FoliagePackage.h"
#include "network/common/TerrainNetwork.h"
#include "world/terrain/VoxelEditHooks.h"

// The three pointers may be null; writeChunk tests each and skips the step that depends on it.
VoxelChunkEditor::VoxelChunkEditor(CellLookup& cells, TerrainNetwork* network, VoxelEditHooks* hooks,
                                   const CellBuildContext* foliage)
    : cells(cells), network(network), hooks(hooks), foliage(foliage) {}

VoxelChunkEditor::~VoxelChunkEditor() = default;

// Fractions are cut toward zero, so a size of 2.9 becomes 2.
VoxelChunk* VoxelChunkEditor::getVoxelChunk(const double size[3], const double origin[3], const double baseCell[3]) {
    auto toInt = [](double v) {
        // Out-of-range doubles would make the conversion undefined; they
        // become a value every bound refuses.
        if (!(v > -2147483648.0 && v < 2147483648.0))
            return std::numeric_limits<int>::min();
        return static_cast<int>(v);
    };
    return copyVoxelChunk(toInt(size[0]), toInt(size[1]), toInt(size[2]), toInt(origin[0]), toInt(origin[1]),
                          toInt(origin[2]), toInt(baseCell[0]), toInt(baseCell[1]), toInt(baseCell[2]));
}

// Returns a pointer the editor keeps owning, or null when the box, origin or base cell is out of
// range.
VoxelChunk* VoxelChunkEditor::copyVoxelChunk(int sizeX, int sizeY, int sizeZ, int originX, int originY, int originZ,
                                             int baseX, int baseY, int baseZ) {
    // Base cells far outside the world would overflow the cell arithmetic.
    if (!VoxelChunk::isValidBox(sizeX, sizeY, sizeZ) || !VoxelChunk::isValidOrigin(originX, originY, originZ) ||
        !VoxelChunk::isValidOrigin(baseX, baseY, baseZ)) {
        DebugOutput::getInstance()->printChannelPriorityA(
            eDebugChannelTerrain, ePriorityWarning, "Refused a voxel chunk of %d x %d x %d\n", sizeX, sizeY, sizeZ);
        return nullptr;
    }
    int origin[3] = {originX, originY, originZ};
    int base[3] = {baseX, baseY, baseZ};
    for (int a = 0; a < 3; ++a)
        if (origin[a] < 0) {
            origin[a] += 32;
            base[a] -= 1;
        }
    auto chunk = std::make_unique<VoxelChunk>();
    chunk->sizeX = sizeX;
    chunk->sizeY = sizeY;
    chunk->sizeZ = sizeZ;
    chunk->originX = origin[0];
    chunk->originY = origin[1];
    chunk->originZ = origin[2];
    chunk->baseKey = makeCellKey(base[0], base[1], base[2]);
    // Voxels start empty and unmodified, and stay so where no cell is loaded.
    chunk->voxels.assign(static_cast<std::size_t>(chunk->volume()), VoxelWrapper{});

    // Walk cell by cell so each lookup serves a whole run of voxels.
    Cell* cell = nullptr;
    int cached[3] = {0, 0, 0};
    bool haveCached = false;
    for (int dx = 0; dx < sizeX; ++dx)
        for (int dy = 0; dy < sizeY; ++dy)
            for (int dz = 0; dz < sizeZ; ++dz) {
                const int i = origin[0] + dx, j = origin[1] + dy, k = origin[2] + dz;
                // The shift also floors negatives, which remain when the origin was below -32: -8
                // gives cell -1, and -8 + 32 gives local 24.
                const int cx = i >> 5, cy = j >> 5, cz = k >> 5;  // floor division by 32
                // A failed lookup is cached as well, so a missing cell is not searched again for
                // each voxel of the run.
                if (!haveCached || cx != cached[0] || cy != cached[1] || cz != cached[2]) {
                    cell = cells.findCell(makeCellKey(base[0] + cx, base[1] + cy, base[2] + cz));
                    cached[0] = cx;
                    cached[1] = cy;
                    cached[2] = cz;
                    haveCached = true;
                }
                if (!cell)
                    continue;
                VoxelWrapper& w = chunk->voxels[chunk->linearIndex(dx, dy, dz)];
                w.voxel = cell->voxelAt(i - 32 * cx, j - 32 * cy, k - 32 * cz);
                w.field = 1;
            }
    chunks.push_back(std::move(chunk));
    return chunks.back().get();
}

// Compares addresses only and never reads through the pointer, so a chunk already freed can be
// asked about.
bool VoxelChunkEditor::ownsChunk(const VoxelChunk* chunk) const {
    return std::any_of(chunks.begin(), chunks.end(), [chunk](const auto& c) { return c.get() == chunk; });
}

bool VoxelChunkEditor::applyFullVoxelChunk(VoxelChunk* chunk) {
    VoxelChangeList changes;
    return applyVoxelChunk(chunk, changes, true, true);
}

// Splits the world position into cell and local offset: 70.5 gives base cell 2 and origin 6.
// Values too large for a cell are refused later, by the range checks in copyVoxelChunk.
bool VoxelChunkEditor::fillBox(const double at[3], const double size[3], int material) {
    constexpr double kCell = 32.0;
    double origin[3], base[3];
    for (int a = 0; a < 3; ++a) {
        // The world holds non-negative cells only.
        if (!std::isfinite(at[a]) || at[a] < 0.0)
            return false;
        base[a] = std::floor(at[a] / kCell);
        origin[a] = std::floor(at[a]) - base[a] * kCell;
    }
    VoxelChunk* chunk = getVoxelChunk(size, origin, base);
    if (!chunk)
        return false;
    // Marks the whole box modified, including voxels whose cell is not loaded here, so the sent
    // chunk carries them too.
    for (VoxelWrapper& v : chunk->voxels) {
        v.setMaterial(material);
        v.setDeltas(127, 127, 127);
        v.setIsModified(true);
    }
    return applyFullVoxelChunk(chunk);
}

// With freeChunk set, the chunk must be in the editor's list and the caller's pointer is dead
// after a successful call. Without it, the list is not consulted and the chunk stays with its
// owner.
bool VoxelChunkEditor::applyVoxelChunk(VoxelChunk* chunk, VoxelChangeList& changes, bool freeChunk, bool send) {
    if (!chunk || (freeChunk && !ownsChunk(chunk))) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityWarning,
                                                          "Applying a voxel chunk the terrain does not hold\n");
        return false;
    }
    writeChunk(*chunk, changes, send);
    if (freeChunk)
        chunks.erase(std::find_if(chunks.begin(), chunks.end(), [chunk](const auto& c) { return c.get() == chunk; }));
    return true;
}

// Voxels go in before placement, because placement works from the changes the cells report.
// Rebuilding waits until both are finished, so a cell's foliage is rebuilt once however many
// voxels changed.
void VoxelChunkEditor::writeChunk(const VoxelChunk& chunk, VoxelChangeList& changes, bool send) {
    touched.clear();
    VoxelChunk::TouchedCells list;
    const int count = chunk.getTouchedCells(list);
    for (int n = 0; n < count; ++n)
        if (Cell* cell = cells.findCell(list[n].toKey())) {
            cell->applyVoxelChunk(chunk, changes);
            touched.push_back(cell);
        }
    if (foliage)
        for (const VoxelChange& change : changes) {
            // A removed voxel leaves no ground to place anything on.
            if (change.after == 0)
                continue;
            // A change at x 70 falls in cell 2 at local 6.
            const int cx = static_cast<int>(change.x / 32.0), cy = static_cast<int>(change.y / 32.0),
                      cz = static_cast<int>(change.z / 32.0);
            Cell* cell = cells.findCell(makeCellKey(cx, cy, cz));
            if (!cell)
                continue;
            cell->applyPlacement(static_cast<int>(change.x) - 32 * cx, static_cast<int>(change.y) - 32 * cy,
                                 static_cast<int>(change.z) - 32 * cz, change, *foliage);
            touched.push_back(cell);
        }
    // A cell can be listed several times, once for the chunk and again for each placement;
    // clearing foliageChanged keeps the later visits from rebuilding it again.
    for (Cell* cell : touched) {
        cell->flushBillboardRemovals();
        cell->flushBillboardAdditions();
        if (cell->foliageChanged) {
            if (cell->foliage)
                cell->foliage->rebuild(cell->cellX, cell->cellY, cell->cellZ, 0.0f, true);
            cell->foliageChanged = false;
        }
    }
    // Received chunks arrive with send false, which keeps them from being sent back out.
    if (send && network) {
        VoxelChunk sparse;
        if (packVoxelChunk(chunk, sparse))
            network->sendVoxelChunk(sparse.toPacket());
    }
    if (hooks) {
        hooks->spawnMiningEmitters(changes);
        if (send)
            hooks->onVoxelsRemoved(changes);
    }
}

// Header fields are copied before the check, so a refused chunk leaves sparse with sizes but no
// voxels.
bool VoxelChunkEditor::packVoxelChunk(const VoxelChunk& dense, VoxelChunk& sparse) {
    sparse.voxels.clear();
    sparse.sizeX = dense.sizeX;
    sparse.sizeY = dense.sizeY;
    sparse.sizeZ = dense.sizeZ;
    sparse.originX = dense.originX;
    sparse.originY = dense.originY;
    sparse.originZ = dense.originZ;
    sparse.baseKey = dense.baseKey;
    // The list must match the volume because the loop below indexes it without further checks.
    if (!dense.hasValidBox() || static_cast<std::int64_t>(dense.voxels.size()) != dense.volume()) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityWarning,
                                                          "Voxel chunk too large to send: %d x %d x %d\n", dense.sizeX,
                                                          dense.sizeY, dense.sizeZ);
        return false;
    }
    for (int x = 0; x < dense.sizeX; ++x)
        for (int y = 0; y < dense.sizeY; ++y)
            for (int z = 0; z < dense.sizeZ; ++z) {
                const int index = dense.linearIndex(x, y, z);
                const VoxelWrapper& w = dense.voxels[static_cast<std::size_t>(index)];
                if (!w.isModified())
                    continue;
                VoxelWrapper out = w;
                // The modified flag gives way to the linear index, which the valid box keeps at
                // 65535 or less.
                out.setCoords(index);
                sparse.voxels.push_back(out);
            }
    return true;
}

// Voxels the sparse list does not name stay unmodified; if an index appears twice, the later entry
// wins.
bool VoxelChunkEditor::unpackVoxelChunk(const VoxelChunk& sparse, VoxelChunk& dense) {
    // The sizes come from the network and decide the allocation.
    if (!sparse.hasValidBox())
        return false;
    dense.sizeX = sparse.sizeX;
    dense.sizeY = sparse.sizeY;
    dense.sizeZ = sparse.sizeZ;
    dense.originX = sparse.originX;
    dense.originY = sparse.originY;
    dense.originZ = sparse.originZ;
    dense.baseKey = sparse.baseKey;
    const std::size_t volume = static_cast<std::size_t>(sparse.volume());
    dense.voxels.assign(volume, VoxelWrapper{});
    for (const VoxelWrapper& w : sparse.voxels) {
        // Indices come from the sender too, and one past the box would write outside the list.
        if (w.field >= volume)
            continue;
        VoxelWrapper& out = dense.voxels[w.field];
        out.voxel = w.voxel;
        out.field = 1;
    }
    return true;
}

// The dense copy lives only for this call and never enters the editor's list.
bool VoxelChunkEditor::applyReceivedVoxelChunk(const VoxelChunk& sparse) {
    VoxelChunk dense;
    if (!unpackVoxelChunk(sparse, dense)) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelTerrain, ePriorityWarning,
                                                          "Dropped a received voxel chunk of %d x %d x %d\n",
                                                          sparse.sizeX, sparse.sizeY, sparse.sizeZ);
        return false;
    }
    VoxelChangeList changes;
    writeChunk(dense, changes, false);
    return true;
}
