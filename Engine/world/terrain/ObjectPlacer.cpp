/*
 * Scans a cell's columns for solid voxels with nothing solid above and lets the dominant biome's
 * rules decide, in order, what stands there: one object or a cluster. Accepted objects are filed
 * in the world and appended to the cell's placedObjects, which later single placements test
 * against, so earlier objects keep their ground. Every random choice draws from cell.random, so
 * changing the order or number of draws changes all that follows in the cell.
 */
#include "world/terrain/ObjectPlacer.h"

#include <cmath>

#include "core/DebugOutput.h"
#include "world/generation/Biome.h"
#include "world/terrain/Cell.h"
#include "world/generation/PlacementRule.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/CellObjects.h"

namespace {

constexpr float kPlacementTurn = 6.2831855f;
constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};

void logNoBody(CellObjects& host, GameObject* object) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelGeneration, ePriorityWarning,
                                                     L"Object %s has no rigid body for overlap check.\n",
                                                     host.getName(object).c_str());
}

// A value from a range: the common value, else one draw.
float fromRange(boost::random::mt19937& random, float lo, float hi) {
    return lo == hi ? lo : PlacementRule::uniformFloat(random, lo, hi);
}

// The range starts at 1 to 1, so if the host leaves it untouched the scale is 1 and no draw is
// made.
float ownScale(boost::random::mt19937& random, GameObject* object, CellObjects& host) {
    float lo = 1.0f, hi = 1.0f;
    host.getScaleRange(object, lo, hi);
    return fromRange(random, lo, hi);
}

// A gap on one axis is enough to part the boxes; boxes that merely touch count as meeting.
bool boxesMeet(const CellObjects::Box& a, const CellObjects::Box& b) {
    for (int k = 0; k < 3; ++k)
        if (a.high[k] < b.low[k] || b.high[k] < a.low[k])
            return false;
    return true;
}

}  // namespace

void ObjectPlacer::placeObjects(const TerrainGenerator& generator, Cell& cell, CellObjects& host) {
    // A grid of one material all through has no solid voxel under an empty
    // one, so nothing stands anywhere in it.
    if (cell.voxels.isCompact())
        return;
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x) {
            const int H = static_cast<int>(cell.columnHeight[Cell::columnIndex(x, z)]);
            // The column's surface lies below this cell's floor: with cellY 2 the floor is 64, so
            // a height of 63 is skipped.
            if (H < 32 * cell.cellY)
                continue;
            const Biome* biome =
                generator.getBiomes((x + 32.0 * cell.cellX) * 24.0, (z + 32.0 * cell.cellZ) * 24.0).dominant();
            // The first column without rules ends placement in the whole cell.
            if (!biome || biome->placementRules.empty())
                return;
            for (int k = 0; k <= 32; ++k) {
                const Voxel& v = cell.voxelAt(x, k, z);
                if (v.material == 0 || cell.isSolid(x, k + 1, z))
                    continue;
                // World position of the voxel's surface point: cellX 3, x 5 and deltaX 51 give 96
                // + 5 + 0.2 = 101.2.
                const double point[3] = {32.0 * cell.cellX + x + double(float(v.deltaX) / 255.0f),
                                         32.0 * cell.cellY + k + double(float(v.deltaY) / 255.0f),
                                         32.0 * cell.cellZ + z + double(float(v.deltaZ) / 255.0f)};
                // Whole voxels below the column's surface, never negative: H 70 and a point at
                // 66.4 give depth 4.
                const int depth = std::max(0, H - static_cast<int>(point[1]));
                for (const auto& rule : biome->placementRules) {
                    if (!rule->isEligible(depth))
                        continue;
                    // The rule is asked before hasObjects is tested, so a rule without objects
                    // still gets its turn at the cell's random numbers.
                    const bool fired = rule->fires(cell.random);
                    if (!fired || !rule->hasObjects())
                        continue;
                    if (!rule->object.empty())
                        placeSingleObject(cell, *rule, point, host);
                    else
                        placeObjectCluster(generator, cell, *rule, point, host);
                    // A fired rule with objects ends the search for this voxel, even when the
                    // placement was then refused.
                    break;
                }
            }
        }
}

void ObjectPlacer::placeSingleObject(Cell& cell, const PlacementRule& rule, const double point[3], CellObjects& host) {
    // The tests that need only the point come first; the object is created once they pass, since
    // its own box is needed for the last one.
    if (host.hasObjectAt(point))
        return;
    for (GameObject* placed : cell.placedObjects) {
        CellObjects::Box box;
        if (!host.getBodyBounds(placed, box)) {
            logNoBody(host, placed);
            continue;
        }
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            if (point[k] < box.low[k] || point[k] > box.high[k])
                inside = false;
        if (inside)
            return;
    }
    GameObject* object = host.createGameObject(rule.object);
    if (!object)
        return;
    // A zero bound means the rule sets no scale, and the object's own range is used.
    const float scale = (rule.minScale == 0.0f || rule.maxScale == 0.0f)
                            ? ownScale(cell.random, object, host)
                            : fromRange(cell.random, rule.minScale, rule.maxScale);
    const float yaw = PlacementRule::uniformFloat(cell.random, 0.0f, kPlacementTurn);
    host.setScale(object, scale);
    host.rotateBy(object, kUp, yaw);
    host.placeAt(object, point);
    host.deactivatePhysics(object);
    // Tested after scale, turn and position are set, and before the object joins placedObjects, so
    // it is not compared with itself.
    if (overlapsPlacedObject(cell, object, host)) {
        host.discardUnplaced(object);
        return;
    }
    host.fileInWorld(object, cell.key);
    cell.placedObjects.push_back(object);
}

void ObjectPlacer::placeObjectCluster(const TerrainGenerator& generator, Cell& cell, const PlacementRule& rule,
                                      const double point[3], CellObjects& host) {
    // Drawn once, so entries without a range of their own share one scale; 0 stands for no scale
    // given.
    const float ruleScale =
        (rule.minScale == 0.0f || rule.maxScale == 0.0f) ? 0.0f : fromRange(cell.random, rule.minScale, rule.maxScale);
    for (const ObjectCluster& entry : rule.clusters) {
        // Drawn before the entry's position is tested, so a skipped entry still uses up its draw.
        const float yaw = PlacementRule::uniformFloat(cell.random, 0.0f, kPlacementTurn);
        const float entryScale = (entry.minScale != 0.0f && entry.maxScale != 0.0f)
                                     ? fromRange(cell.random, entry.minScale, entry.maxScale)
                                     : ruleScale;
        // The offset grows with the scale: at 1.5, an offset of 2 lands 3 voxels away. Without a
        // scale it is used as it is.
        const float factor = entryScale == 0.0f ? 1.0f : entryScale;
        double pos[3] = {point[0] + double(factor * entry.offset[0]), point[1],
                         point[2] + double(factor * entry.offset[2])};
        pos[1] = generator.getSurfaceHeight(pos[0], pos[2]);
        double cellPart[3];
        int local[3];
        bool inCell = true;
        const int coords[3] = {cell.cellX, cell.cellY, cell.cellZ};
        for (int k = 0; k < 3; ++k) {
            const double q = pos[k] / 32.0;
            // Entries that land in another cell are dropped. The range test comes first because
            // converting an oversized or NaN value to int is undefined. For x = 101.2, q is
            // 3.1625: cell 3, local voxel 5.
            if (!(q > -2147483648.0 && q < 2147483648.0) || static_cast<int>(q) != coords[k])
                inCell = false;
            cellPart[k] = q - std::trunc(q);
            local[k] = static_cast<int>(32.0 * cellPart[k]);
        }
        if (!inCell)
            continue;
        // The ground is looked for one voxel under the surface height: 70.4 is local 6, so voxel 5
        // must be solid. In the lowest layer voxel 0 itself is tested.
        local[1] = std::max(0, local[1] - 1);
        if (!cell.isSolid(local[0], local[1], local[2]) || host.hasObjectAt(pos))
            continue;
        GameObject* object = host.createGameObject(entry.object);
        if (!object)
            continue;
        // An object that cannot be drawn is not left behind in the unplaced list.
        if (!host.hasModel(object)) {
            host.discardUnplaced(object);
            continue;
        }
        // Only entries that got this far draw from the object's own range. No box test follows, so
        // members of a cluster may touch each other or earlier objects.
        const float scale = entryScale == 0.0f ? ownScale(cell.random, object, host) : entryScale;
        host.setScale(object, scale);
        host.rotateBy(object, kUp, yaw);
        host.deactivatePhysics(object);
        host.placeAt(object, pos);
        host.fileInWorld(object, cell.key);
        cell.placedObjects.push_back(object);
    }
}

bool ObjectPlacer::overlapsPlacedObject(const Cell& cell, GameObject* object, CellObjects& host) {
    if (!object)
        return false;
    CellObjects::Box box;
    // Without a body there is no box to compare, so the object counts as clear and gets placed.
    if (!host.getBodyBounds(object, box)) {
        logNoBody(host, object);
        return false;
    }
    for (GameObject* placed : cell.placedObjects) {
        CellObjects::Box other;
        if (!host.getBodyBounds(placed, other)) {
            logNoBody(host, placed);
            return false;
        }
        if (boxesMeet(box, other))
            return true;
    }
    return false;
}
