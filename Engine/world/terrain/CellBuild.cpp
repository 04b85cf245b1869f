// Cell building: heights, caves, surface and layer materials, recorded
// changes and foliage, then contouring.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "core/DebugOutput.h"
#include "world/generation/Biome.h"
#include "world/terrain/Cell.h"
#include "world/terrain/CellBuildContext.h"
#include "world/terrain/CellQuad.h"
#include "network/common/CellRecordSource.h"
#include "world/terrain/ColumnCache.h"
#include "world/terrain/FoliagePackage.h"
#include "world/generation/Material.h"
#include "world/generation/MaterialLookup.h"
#include "world/generation/PlacementRule.h"
#include "world/generation/SharedRandom.h"
#include "world/generation/TerrainGenerator.h"

namespace {

// Material for ground no layer or biome could name: a finished cell must not
// keep a build code.
constexpr std::uint8_t kFallbackMaterial = 1;
constexpr float kFullTurn = 6.2831855f;

// Null stands for several cases alike: an empty voxel (number 0), no generator, no material
// lookup, or a number the lookup does not find. The foliage callers take it as nothing to grow.
const Material* materialByNumber(const CellBuildContext& context, int number) {
    if (!context.generator || number == 0)
        return nullptr;
    const MaterialLookup* lookup = context.generator->getMaterials();
    return lookup ? lookup->findMaterialByIndex(number) : nullptr;
}

// A missing material, a negative index or one in the build code range becomes the fallback, so the
// byte is never a build code. Index 0 passes through and empties the voxel.
std::uint8_t materialByte(const Material* m) {
    if (!m || m->index < 0 || m->index >= kFirstBuildCode)
        return kFallbackMaterial;
    return static_cast<std::uint8_t>(m->index);
}

// Equal limits return without drawing from the generator, so whether a billboard has a size range
// also shifts the values that later draws get.
float billboardScale(boost::random::mt19937& random, const MaterialBillboard& b) {
    if (b.billboardMinScale == b.billboardMaxScale)
        return b.billboardMinScale;
    return PlacementRule::uniformFloat(random, b.billboardMinScale, b.billboardMaxScale);
}

}  // namespace

// Each pass leaves build codes for a later one. The height field marks ground, the surface pass
// names voxels at solid/empty edges, the layer pass names what is left, and recorded changes
// overwrite the result before contouring reads it. Swapping the surface and layer passes would
// leave the surface pass no codes to name.
void Cell::build(cellKey k, std::uint32_t seed, const CellBuildContext& context, bool withBody) {
    setKey(k);
    const std::uint32_t ux = static_cast<std::uint32_t>(cellX), uy = static_cast<std::uint32_t>(cellY),
                        uz = static_cast<std::uint32_t>(cellZ);
    // The arithmetic is unsigned, so negative coordinates and large cubes wrap instead of
    // overflowing. Cell (2, -1, 3) with seed 10 gives 27 + 4 - 1 + 10 = 40. Reseeding here makes
    // the cell's own draws independent of whatever it built before.
    random.seed(static_cast<std::uint32_t>(uz * uz * uz + ux * ux + uy + seed));
    foliage = context.makeFoliage ? context.makeFoliage() : nullptr;

    fillHeightField(context);
    if (context.generator)
        context.generator->buildCaves(*this);

    // Fetched before the uniformity test, because a single recorded voxel can give an otherwise
    // uniform grid a surface. Any record therefore forces the mixed path.
    Pallidor::Common::BlockChangeSet changes;
    if (context.records)
        context.records->getBlockChanges(key, changes);

    // A grid that is all empty or all solid after the caves has no surface:
    // no quad, so no surface material, vertex or mesh. An empty one whose
    // densities all lie clearly on the empty side is finished as it stands.
    const Solidity solidity = changes.empty() ? gridSolidity() : Solidity::mixed;
    if (solidity == Solidity::empty && densitiesAllNegative()) {
        voxels = VoxelGrid(Voxel{127, 127, 127, 0}, Voxel{});
        // With a package present, each path through build makes this first rebuild exactly once. A
        // mixed grid gets it at the end of assignSurfaceMaterials.
        if (foliage)
            foliage->rebuild(cellX, cellY, cellZ, 0.0f, false);
        clearContour();
        return;
    }
    // Must precede the surface pass, which takes its normals from the vertex positions, and the
    // recorded changes, whose deltas replace the generated ones.
    placeVertices();
    // All solid: no face between two voxels, so only the layers remain to name.
    if (solidity == Solidity::solid) {
        if (foliage)
            foliage->rebuild(cellX, cellY, cellZ, 0.0f, false);
        assignLayerMaterials(context);
        clearContour();
        voxels.compact();
        return;
    }
    // The other branch is an empty grid with at least one density that is not clearly negative. It
    // has no edge to name, yet still goes through the remaining steps.
    if (solidity == Solidity::mixed)
        assignSurfaceMaterials(context);
    else if (foliage)
        foliage->rebuild(cellX, cellY, cellZ, 0.0f, false);
    assignLayerMaterials(context);
    applyBlockChanges(changes);
    scatterChangeFoliage(changes, context);
    contour(withBody);
    // Compacting comes last because the passes above write to the grid voxel by voxel.
    voxels.compact();
}

// Without dense data one material answers for the whole grid. Otherwise all 34 * 34 * 34 = 39304
// points count, including the copies from the next cells. Ground filling only rows 0 to 31 gives
// 36992 solid points, hence mixed, and the face at the cell's top is not missed.
Cell::Solidity Cell::gridSolidity() const {
    const Voxel* grid = voxels.data();
    if (!grid)
        return voxels.compactMaterial() ? Solidity::solid : Solidity::empty;
    int solid = 0;
    for (int i = 0; i < kGridPoints; ++i)
        solid += grid[i].material != 0;
    return solid == 0 ? Solidity::empty : solid == kGridPoints ? Solidity::solid : Solidity::mixed;
}

// Stricter than having no solid voxel. A surface height exactly on a voxel leaves it empty with
// density 0, and a column outside the world edge is emptied while its densities may stay positive.
// Both give false, as does a density list that has been released.
bool Cell::densitiesAllNegative() const {
    if (density.size() != static_cast<std::size_t>(kGridPoints))
        return false;
    // As placeVertices tells a clearly negative sample.
    bool all = true;
    for (int i = 0; i < kGridPoints; ++i)
        all &= density[i] < -kClearDensity;
    return all;
}

namespace {

// The heights, biomes and edge flags of the 34 by 34 columns of cell column (cellX, cellZ).
void sampleColumns(const CellBuildContext& context, std::int32_t cellX, std::int32_t cellZ, ColumnSamples& out) {
    const bool survival = context.gameMode != 0;
    // The half cell puts the centre in the middle of the central cell: for cell 0 that is 16.
    const double centreX = 32.0 * (context.worldCentreX + 0.5), centreZ = 32.0 * (context.worldCentreZ + 0.5);
    // The edge lies 2 voxels inside the radius: a world radius of 4 gives 32 * 4.5 - 2 = 142.
    const double edge = 32.0 * (context.worldRadius + 0.5) - 2.0;
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x) {
            const double wx = 32.0 * cellX + x, wz = 32.0 * cellZ + z;
            Biome* biome = nullptr;
            double weight = 1.0;
            // Without a generator the ground is flat at height 0 with no biome, and the later
            // passes then use the fallback material.
            double h = context.generator ? context.generator->getSurfaceHeight(wx, wz, &biome, &weight) : 0.0;
            bool outside = false;
            if (survival) {
                const double d = std::hypot(wx - centreX, wz - centreZ);
                // The ground bends down over the last 10 voxels before the edge, slowly at first.
                // With an edge of 142, distance 137 gives t = 0.5 and a drop of 0.25, and distance
                // 142 gives the full 8. The clamp holds the drop at 8 further out.
                if (d >= edge - 10.0) {
                    const double t = std::clamp((d - (edge - 10.0)) / 10.0, 0.0, 1.0);
                    h -= 8.0 * t * t * t * t * t;
                }
                outside = d > edge;
            }
            const int c = Cell::columnIndex(x, z);
            out.height[c] = h;
            out.biome[c] = biome;
            out.weight[c] = weight;
            out.outside[c] = outside;
        }
}

}  // namespace

void Cell::fillHeightField(const CellBuildContext& context) {
    // Every cell of a column of cells has the same columns: the first build
    // samples them, the others copy.
    std::shared_ptr<const ColumnSamples> samples = context.columns ? context.columns->find(cellX, cellZ) : nullptr;
    if (!samples) {
        auto fresh = std::make_shared<ColumnSamples>();
        sampleColumns(context, cellX, cellZ, *fresh);
        // Use only samples after this line: fresh has been moved from.
        samples = context.columns ? context.columns->file(cellX, cellZ, std::move(fresh)) : std::move(fresh);
    }
    // These copies do not grow the vectors, which must already have room for every column. The
    // cell needs its own copy because the foliage scatter rewrites columnBiome, while the samples
    // are shared with other cells.
    std::copy(std::begin(samples->height), std::end(samples->height), columnHeight.begin());
    std::copy(std::begin(samples->biome), std::end(samples->biome), columnBiome.begin());
    std::copy(std::begin(samples->weight), std::end(samples->weight), columnWeight.begin());
    Voxel* grid = voxels.writable();
    const double baseY = 32.0 * cellY;
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x) {
            const int c = columnIndex(x, z);
            const double h = samples->height[c];
            const bool outside = samples->outside[c];
            for (int y = kGrid - 1; y >= 0; --y) {
                const int i = gridIndex(x, y, z);
                // Density is the height of the surface above the voxel, positive below ground.
                // With height 40.5 in cell row 1 (base 32), y = 8 gets 0.5 and is ground, y = 9
                // gets -0.5 and is empty. The outside flag changes the material only, not the
                // density.
                density[i] = static_cast<float>(h - (baseY + y));
                grid[i] = Voxel{0, 0, 0, (outside || h <= baseY + y) ? std::uint8_t(0) : kUnassignedGroundCode};
            }
        }
}

void Cell::assignSurfaceMaterials(const CellBuildContext& context) {
    // Per column of grid rows 1..33: 0 all empty, 1 all solid, 2 mixed. A
    // column whose neighbours along x and z are as uniform as itself has no
    // surface edge; most columns of cells above or below the surface are so.
    Voxel* grid = voxels.writable();
    // Row and column 0 stay uninitialised and must not be read. Index 33 is filled because the
    // columns at 32 compare themselves with it.
    std::uint8_t uniform[kGrid][kGrid];
    for (int z = 1; z < kGrid; ++z)
        for (int x = 1; x < kGrid; ++x) {
            const Voxel* column = &grid[gridIndex(x, 0, z)];
            const bool first = column[1].material != 0;
            std::uint8_t state = first ? 1 : 0;
            for (int y = 2; y < kGrid; ++y)
                if ((column[y].material != 0) != first) {
                    state = 2;
                    break;
                }
            uniform[z][x] = state;
        }
    bool statesHold = true;
    for (int z = 1; z <= 32; ++z)
        for (int x = 1; x <= 32; ++x) {
            const std::uint8_t state = uniform[z][x];
            // Skipping relies on the states computed before the pass, so it stops for good once a
            // voxel has been emptied during it.
            if (statesHold && state != 2 && uniform[z][x + 1] == state && uniform[z + 1][x] == state)
                continue;
            for (int y = 1; y <= 32; ++y) {
                const bool solid = isSolid(x, y, z);
                for (int d = 0; d < 3; ++d) {
                    const CellQuad::Point e = CellQuad::kDirections[d];
                    if (solid == isSolid(x + e.x, y + e.y, z + e.z))
                        continue;
                    // The first triangle's corners give the normal (solid to empty).
                    const auto& tri = CellQuad::kTriangles[solid ? 1 : 0];
                    glm::vec3 p[3];
                    for (int k = 0; k < 3; ++k) {
                        const CellQuad::Point q = CellQuad::corner(x, y, z, d, tri[k]);
                        p[k] = vertexPosition(q.x, q.y, q.z);
                    }
                    // The cross product is negated to point from solid to empty. Corners (0,0,0),
                    // (1,0,0), (0,0,1) give a cross product of (0,-1,0) and so a normal of
                    // (0,1,0), straight up. A degenerate triangle gets a zero normal instead of a
                    // division by zero.
                    const glm::vec3 c = glm::cross(p[0] - p[1], p[0] - p[2]);
                    const float len = glm::length(c);
                    const glm::vec3 normal = len > 0.0f ? -c / len : glm::vec3(0.0f);
                    for (int corner = 0; corner < 4; ++corner) {
                        const int gi = CellQuad::materialPoint(*this, x, y, z, d, corner);
                        Voxel& v = grid[gi];
                        // Skips empty voxels and those an earlier quad has named. The first quad
                        // to reach a voxel thus decides its material and the normal it is chosen
                        // by, so the loop order affects the result.
                        if (v.material < kFirstBuildCode)
                            continue;
                        // Undoes gridIndex: 2419 gives z = 2, x = 71 % 34 = 3 and y = 5.
                        const int qz = gi / (kGrid * kGrid), qx = (gi / kGrid) % kGrid, qy = gi % kGrid;
                        const Biome* biome = columnBiome[columnIndex(qx, qz)];
                        if (!biome) {
                            DebugOutput::getInstance()->printA("Material Failure!  Biome Not Valid!?\n");
                            v.material = kFallbackMaterial;
                            continue;
                        }
                        // Kept because the voxel is overwritten before the foliage test below,
                        // which lets only plain ground grow foliage, not voxels with other build
                        // codes.
                        const std::uint8_t code = v.material;
                        const glm::dvec3 world(32.0 * cellX + qx, 32.0 * cellY + qy, 32.0 * cellZ + qz);
                        const Material* m = biome->chooseMaterial(world, normal, code);
                        // No candidate: the layer pass names the material.
                        if (!m)
                            continue;
                        v.material = materialByte(m);
                        // A material numbered 0 empties its voxel: the column
                        // states no longer hold for the rest of the pass.
                        statesHold = statesHold && v.material != 0;
                        if (code == kUnassignedGroundCode)
                            scatterSurfaceFoliage(*m, normal, qx, qy, qz, context);
                    }
                }
            }
        }
    if (foliage)
        foliage->rebuild(cellX, cellY, cellZ, 0.0f, false);
}

void Cell::scatterSurfaceFoliage(const Material& material, const glm::vec3& normal, int x, int y, int z,
                                 const CellBuildContext& context) {
    const int column = columnIndex(x, z);
    const double height = columnHeight[column];
    // The column's surface must lie within this grid's rows 0 to 33, for cell row 1 heights 32 to
    // 65. Ground exposed deep below the surface, as in a cave, would otherwise put plants up on a
    // surface outside the grid.
    if (height < 32.0 * cellY || height > 32.0 * cellY + 33.0)
        return;
    // The y part of the unit normal: 1 on level ground, 0 on a vertical wall. The billboard's
    // angle limits are compared with this value, not with degrees.
    const float slope = normal.y;
    const double wx = 32.0 * cellX + x, wz = 32.0 * cellZ + z;
    for (const MaterialBillboard& b : material.billboards) {
        if (slope < b.billboardMinAngle || slope > b.billboardMaxAngle)
            break;
        // Density is both chance and count. At 0.3 about three tries in ten pass and place one
        // billboard; at 2.5 every try passes and places three.
        if (PlacementRule::uniformFloat(random, 0.0f, 1.0f) > b.billboardDensity)
            continue;
        const int count = static_cast<int>(b.billboardDensity) + 1;
        for (int i = 0; i < count; ++i) {
            // The order of the draws is part of the result: offsets, scale, then angle. Reordering
            // them changes the foliage a given seed produces.
            const float a = PlacementRule::uniformFloat(random, -0.5f, 0.5f);
            const float c = PlacementRule::uniformFloat(random, -0.5f, 0.5f);
            Biome* biome = nullptr;
            // The height is sampled again at the shifted spot, so the billboard stands on the
            // ground there and not at the column's height. The biome found there replaces the
            // column's, which later quads and the layer pass read.
            const double h = context.generator ? context.generator->getSurfaceHeight(wx + a, wz + c, &biome) : 0.0;
            columnBiome[column] = biome;
            const float scale = billboardScale(random, b);
            const float angle = PlacementRule::uniformFloat(random, 0.0f, kFullTurn);
            if (foliage)
                foliage->addBillboards(b.name, wx + a, h - b.billboardVerticalOffset, wz + c, 0.0f, angle, scale, x, y,
                                       z);
        }
    }
}

// Covers all 34 points per axis, including border voxels the surface pass does not start from. No
// build code is left in the grid afterwards.
void Cell::assignLayerMaterials(const CellBuildContext& context) {
    Voxel* grid = voxels.writable();
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x) {
            const int column = columnIndex(x, z);
            const Biome* biome = columnBiome[column];
            const int jitter = context.generator ? context.generator->layerJitter[x * kGrid + z] : 0;
            // Going down the column the depth only grows, so the layer that
            // holds it is found by walking on from the last one.
            std::size_t layer = 0;
            int sum = 0;
            const std::size_t layers = biome ? biome->materialLayers.size() : 0;
            if (layers > 0)
                sum = biome->materialLayers[0].thickness;
            for (int y = kGrid - 1; y >= 0; --y) {
                Voxel& v = grid[gridIndex(x, y, z)];
                if (v.material < kFirstBuildCode)
                    continue;
                if (layers == 0) {
                    v.material = kFallbackMaterial;
                    continue;
                }
                const double depthAbove = columnHeight[column] - (32.0 * cellY + y);
                // Voxels at or above the column height, or lifted there by the jitter, count as
                // depth 0 and get the first layer.
                const int depth = std::max(0, static_cast<int>(depthAbove) - jitter);
                // With thicknesses 2 and 3, depths 0 to 2 fall in the first layer and 3 to 5 in
                // the second. Anything deeper runs off the end and takes the last layer. Several
                // layers may be passed at once when named or empty voxels were skipped.
                while (layer < layers && sum < depth) {
                    ++layer;
                    if (layer < layers)
                        sum += biome->materialLayers[layer].thickness;
                }
                // The subtraction cannot wrap, since a column without layers has already been
                // handled above.
                const MaterialLayer& chosen = biome->materialLayers[std::min(layer, layers - 1)];
                const int index = chosen.materialIndex;
                v.material =
                    (index >= 0 && index < kFirstBuildCode) ? static_cast<std::uint8_t>(index) : kFallbackMaterial;
            }
        }
}

void Cell::applyBlockChanges(const Pallidor::Common::BlockChangeSet& changes) {
    if (changes.empty())
        return;
    // Set as soon as any record exists, even if every one of them is then skipped as out of range.
    objectsOnServer = true;
    double ox = 0.0, oy = 0.0, oz = 0.0;
    if (foliage)
        foliage->getOrigin(ox, oy, oz);
    for (const Pallidor::Common::BlockChange& c : changes) {
        // Coordinates come from the network as bytes; the grid has 34 points.
        if (c.x >= kGrid || c.y >= kGrid || c.z >= kGrid)
            continue;
        Voxel& v = voxels.edit(gridIndex(c.x, c.y, c.z));
        // The recorded deltas replace those from placeVertices, so contouring shows the edited
        // shape.
        v.deltaX = c.deltaX;
        v.deltaY = c.deltaY;
        v.deltaZ = c.deltaZ;
        // Build codes never survive into a finished cell.
        v.material = c.material >= kFirstBuildCode ? kFallbackMaterial : c.material;
        // The package holds origin-relative positions since the surface pass.
        foliageRemovals.push_back(
            FoliageRemoval{32.0 * cellX + c.x - ox, 32.0 * cellY + c.y - oy, 32.0 * cellZ + c.z - oz, 2.0f});
        // Makes scatterChangeFoliage rebuild the package even when no new billboard is added.
        foliageChanged = true;
    }
    // Removals are flushed before any additions are queued, because new billboards stand well
    // within the radius of 2 around the same voxels.
    flushBillboardRemovals();
}

void Cell::queueFoliageAdditions(const Material& material, double worldX, double worldY, double worldZ, int x, int y,
                                 int z, const CellBuildContext& context) {
    double ox = 0.0, oy = 0.0, oz = 0.0;
    if (foliage)
        foliage->getOrigin(ox, oy, oz);
    for (const MaterialBillboard& b : material.billboards) {
        // The chance comes from the shared generator and the placement from the cell's own, so the
        // cell's seed alone does not fix this foliage. Without a shared generator nothing is
        // queued.
        if (!context.sharedRandom || context.sharedRandom->uniform01() > b.billboardDensity)
            continue;
        const int count = static_cast<int>(b.billboardDensity) + 1;
        for (int i = 0; i < count; ++i) {
            const float a = PlacementRule::uniformFloat(random, -0.35f, 0.35f);
            const float c = PlacementRule::uniformFloat(random, -0.35f, 0.35f);
            const float scale = billboardScale(random, b);
            const float angle = PlacementRule::uniformFloat(random, 0.0f, kFullTurn);
            // Positions are stored relative to the package origin. A voxel at height 40 with
            // vertical offset 0.5 and origin 32 gives 40 - 0.5 + 0.35 - 32 = 7.85.
            foliageAdditions.push_back(FoliageAddition{b.name, worldX + a - ox,
                                                       worldY - b.billboardVerticalOffset + 0.35 - oy, worldZ + c - oz,
                                                       0.0f, angle, scale, x, y, z});
            foliageChanged = true;
        }
    }
}

// A separate pass after applyBlockChanges, because the test for an empty voxel above needs every
// change in place: a block recorded on top of another keeps the lower one bare.
void Cell::scatterChangeFoliage(const Pallidor::Common::BlockChangeSet& changes, const CellBuildContext& context) {
    for (const Pallidor::Common::BlockChange& c : changes) {
        if (c.x >= kGrid || c.y >= kGrid || c.z >= kGrid)
            continue;
        // Read from the grid, not the record, so a material replaced by the fallback is judged as
        // the fallback.
        const Material* m = materialByNumber(context, voxelAt(c.x, c.y, c.z).material);
        // At y = 33 the voxel above lies outside the grid: unknown, taken as empty.
        if (!m || m->billboards.empty() || !isEmptyAbove(c.x, c.y, c.z))
            continue;
        queueFoliageAdditions(*m, 32.0 * cellX + c.x, 32.0 * cellY + c.y, 32.0 * cellZ + c.z, c.x, c.y, c.z, context);
    }
    flushBillboardAdditions();
    // One rebuild serves both the removals and the additions, so it has to follow both flushes.
    // The flag is cleared even without a package.
    if (foliageChanged) {
        if (foliage)
            foliage->rebuild(cellX, cellY, cellZ, 0.0f, true);
        foliageChanged = false;
    }
}

// The material is read from the grid, so the caller must have written the placed voxel first.
// Coordinates outside the grid are ignored.
void Cell::applyPlacement(int x, int y, int z, const VoxelChange& change, const CellBuildContext& context) {
    if (x < 0 || y < 0 || z < 0 || x >= kGrid || y >= kGrid || z >= kGrid)
        return;
    const Material* m = materialByNumber(context, voxelAt(x, y, z).material);
    if (!m || m->billboards.empty() || !isEmptyAbove(x, y, z))
        return;
    // The position comes from the change itself, in world coordinates, while x, y and z only
    // record which voxel the foliage belongs to.
    queueFoliageAdditions(*m, change.x, change.y, change.z, x, y, z, context);
}
