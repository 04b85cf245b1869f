#include "world/terrain/CaveCarver.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "core/DebugOutput.h"
#include "world/generation/Biome.h"
#include "world/generation/Cave.h"
#include "world/generation/FractalNoiseColumn.h"
#include "world/terrain/Cell.h"
#include "world/generation/Geome.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"

namespace {

enum class CaveKind { none, gridTunnels, caverns, surfaceNoise };

CaveKind kindOf(const Cave& cave) {
    if (cave.caveFunction == L"Grid Tunnels")
        return CaveKind::gridTunnels;
    if (cave.caveFunction == L"Caverns")
        return CaveKind::caverns;
    if (cave.caveFunction == L"Surface Noise")
        return CaveKind::surfaceNoise;
    return CaveKind::none;  // "Worm Tunnels" and unknown kinds carve nothing
}

// A fault in the data files would repeat these lines for every column of
// every cell (hundreds of thousands a minute): of each line the first few are
// printed, then one more says the rest are held back.
constexpr int kLinesPerKind = 3;

void warnAtMostAFewTimes(const wchar_t* format, const std::wstring& name) {
    static std::mutex mutex;
    static std::map<std::pair<const wchar_t*, std::wstring>, int> printed;
    int n;
    {
        std::lock_guard<std::mutex> guard(mutex);
        n = ++printed[{format, name}];
    }
    DebugOutput* log = DebugOutput::getInstance();
    if (n <= kLinesPerKind)
        log->printChannelPriority(eDebugChannelGeneration, ePriorityWarning, format, name.c_str());
    else if (n == kLinesPerKind + 1)
        log->printChannelPriority(eDebugChannelGeneration, ePriorityWarning,
                                  L"Further warnings of cave %s of that kind are not shown.\n", name.c_str());
}

bool hasMaterials(const Cave& cave) {
    if (!cave.wall) {
        warnAtMostAFewTimes(L"Cave %s wall material is invalid!  Caves will not be generated!\n", cave.name);
        return false;
    }
    if (!cave.floor) {
        warnAtMostAFewTimes(L"Cave %s floor material is invalid!  Caves will not be generated!\n", cave.name);
        return false;
    }
    return true;
}

// Column figures shared by the carvers.
struct Column {
    double X, Z;
    int H;    // integer part of the column height
    int top;  // highest grid index at or below the surface, at most 33
};

Column columnOf(const Cell& cell, int x, int z) {
    Column c;
    c.X = 32.0 * cell.cellX + x;
    c.Z = 32.0 * cell.cellZ + z;
    c.H = static_cast<int>(cell.columnHeight[Cell::columnIndex(x, z)]);
    c.top = std::min(33, c.H - 32 * cell.cellY);
    return c;
}

bool outsideBand(const Cave& cave, int depth) {
    return depth < cave.minCavernDepth || (cave.maxCavernDepth != -1 && depth > cave.maxCavernDepth);
}

// The radius and the sideways swing of a grid tunnel's line depend on one
// horizontal coordinate only (x on the first pass, z on the second), so a
// cell's build works each out once per grid row instead of once per column.
class TunnelRows {
public:
    struct Row {
        double radius, swing;
    };
    // The row of `cave` on `pass` at grid index i (0..33) of coordinate a.
    const Row& row(const Cave& cave, int pass, int i, double a) {
        Entry* e = find(cave);
        if (!e) {
            scratch = compute(cave, a);
            return scratch;
        }
        if (!e->have[pass][i]) {
            e->rows[pass][i] = compute(cave, a);
            e->have[pass][i] = true;
        }
        return e->rows[pass][i];
    }
    static Row compute(const Cave& cave, double a) {
        return {std::max(cave.minRadius, cave.minRadius + (cave.maxRadius - cave.minRadius) *
                                                              fractalNoise2D(a / 200.0, 0.0, 2.0, 0.5, 1)),
                cave.horizontalAmplitude * fractalNoise2D(a / cave.horizontalFrequency, 99999.0, 2.0, 0.5, 1)};
    }

private:
    struct Entry {
        const Cave* cave = nullptr;
        bool have[2][Cell::kGrid] = {};
        Row rows[2][Cell::kGrid];
    };
    Entry* find(const Cave& cave) {
        for (int k = 0; k < used; ++k)
            if (entries[k].cave == &cave)
                return &entries[k];
        if (used == kEntries)
            return nullptr;
        entries[used].cave = &cave;
        return &entries[used++];
    }
    static constexpr int kEntries = 8;
    Entry entries[kEntries];
    int used = 0;
    Row scratch{};
};

void carveTunnelColumn(const TerrainGenerator& generator, Cell& cell, const Cave& cave, int x, int z, bool biomeCave,
                       double weight, std::uint8_t code, TunnelRows* rows);

// The caves of one list resolved for a cell's build: each name looked up
// and each kind read once, not once per column.
struct ResolvedCave {
    const Cave* cave;  // none: the name names no cave
    const std::wstring* name;
    CaveKind kind;
};

// The caves of the geomes a cell's columns meet, resolved on first use.
class GeomeCaves {
public:
    explicit GeomeCaves(const TerrainGenerator& generator) : generator(generator) {}
    const std::vector<ResolvedCave>& of(const Geome& geome) {
        for (const auto& [g, list] : resolved)
            if (g == &geome)
                return list;
        std::vector<ResolvedCave> list;
        for (const std::wstring& name : geome.caveNames) {
            const Cave* cave = generator.findCave(name);
            list.push_back(ResolvedCave{cave, &name, cave ? kindOf(*cave) : CaveKind::none});
        }
        resolved.emplace_back(&geome, std::move(list));
        return resolved.back().second;
    }

private:
    const TerrainGenerator& generator;
    std::vector<std::pair<const Geome*, std::vector<ResolvedCave>>> resolved;
};

}  // namespace

void TerrainGenerator::buildCaves(Cell& cell) const {
    CaveCarver::buildCaves(*this, cell);
}

void CaveCarver::buildCaves(const TerrainGenerator& generator, Cell& cell) {
    TunnelRows rows;
    std::vector<CaveKind> kinds;
    for (const Cave* cave : generator.worldCaves)
        kinds.push_back(cave ? kindOf(*cave) : CaveKind::none);
    if (!generator.worldCaves.empty())
        for (int z = 0; z < Cell::kGrid; ++z)
            for (int x = 0; x < Cell::kGrid; ++x)
                for (std::size_t k = 0; k < generator.worldCaves.size(); ++k) {
                    const Cave* cave = generator.worldCaves[k];
                    if (!cave || !hasMaterials(*cave))
                        continue;
                    switch (kinds[k]) {
                        case CaveKind::gridTunnels:
                            carveTunnelColumn(generator, cell, *cave, x, z, false, 0.0, kWorldCaveWallCode, &rows);
                            break;
                        case CaveKind::caverns:
                            carveCaverns(cell, *cave, x, z, kWorldCaveWallCode);
                            break;
                        case CaveKind::surfaceNoise:
                            carveSurfaceNoise(cell, *cave, x, z, kWorldCaveWallCode);
                            break;
                        case CaveKind::none:
                            break;
                    }
                }
    buildBiomeCaves(generator, cell);
}

void CaveCarver::buildBiomeCaves(const TerrainGenerator& generator, Cell& cell) {
    TunnelRows rows;
    GeomeCaves geomeCaves(generator);
    for (int z = 0; z < Cell::kGrid; ++z)
        for (int x = 0; x < Cell::kGrid; ++x) {
            const Column col = columnOf(cell, x, z);
            if (col.H < 32 * cell.cellY)
                continue;
            // The height pass stored each column's dominant biome and its
            // weight; a cell filled by other means has the biomes worked out.
            const int c = Cell::columnIndex(x, z);
            const Biome* dominant = cell.columnBiome[c];
            double w = cell.columnWeight[c];
            if (!dominant) {
                const BiomeWeights b = generator.getBiomes(col.X * 24.0, col.Z * 24.0);
                dominant = b.dominant();
                w = std::max(b.firstWeight, b.secondWeight);
            }
            if (!dominant || !dominant->geome)
                continue;
            for (const ResolvedCave& entry : geomeCaves.of(*dominant->geome)) {
                if (!entry.cave) {
                    warnAtMostAFewTimes(L"Cave name %s is invalid!\n", *entry.name);
                    continue;
                }
                if (!hasMaterials(*entry.cave))
                    continue;
                switch (entry.kind) {
                    case CaveKind::gridTunnels:
                        carveTunnelColumn(generator, cell, *entry.cave, x, z, true, w, kBiomeCaveWallCode, &rows);
                        break;
                    case CaveKind::caverns:
                        carveCaverns(cell, *entry.cave, x, z, kBiomeCaveWallCode);
                        break;
                    default:
                        break;  // surface noise belongs to world caves only
                }
            }
        }
}

void CaveCarver::carveGridTunnels(const TerrainGenerator& generator, Cell& cell, const Cave& cave, int x, int z,
                                  bool biomeCave, double weight, std::uint8_t code) {
    carveTunnelColumn(generator, cell, cave, x, z, biomeCave, weight, code, nullptr);
}

namespace {

void carveTunnelColumn(const TerrainGenerator& generator, Cell& cell, const Cave& cave, int x, int z, bool biomeCave,
                       double weight, std::uint8_t code, TunnelRows* rows) {
    const Column col = columnOf(cell, x, z);
    if (col.top < 0)
        return;
    float fade = 1.0f;
    if (biomeCave && weight < 0.6)
        fade = (std::max(static_cast<float>(weight), 0.52f) - 0.52f) / 0.08000004f;
    const double yc = (generator.baseHeight - cave.depthBelowSurface) +
                      cave.verticalAmplitude *
                          fractalNoise2D(col.X / cave.verticalFrequency, col.Z / cave.verticalFrequency, 2.0, 0.5, 1);
    bool emptiedByFirst[Cell::kGrid] = {};
    // The e of the grid row nearest the tunnel's height (0 when it lies
    // within the column's rows); every row's e is at least as far from 0.
    const double yLow = 32.0 * cell.cellY, yHigh = 32.0 * cell.cellY + col.top;
    const double eNearest = yc < yLow ? yLow - yc : yc > yHigh ? (yHigh - yc) * 4.0 : 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        const double a = pass == 0 ? col.X : col.Z;
        const double c = pass == 0 ? col.Z : col.X;
        const TunnelRows::Row line = rows ? rows->row(cave, pass, pass == 0 ? x : z, a) : TunnelRows::compute(cave, a);
        const double R = fade * line.radius;
        const double d = c - (line.swing + cave.spacing * std::floor(c / cave.spacing + 0.5));
        // value = ((e e - R) + d d) / 42, and each rounded step keeps the
        // order, so no voxel of the column gets below the value of the e
        // nearest zero. At 10 or more none changes: only grid rows 1 and 33
        // take their value.
        const bool farFromTunnel = (eNearest * eNearest - R + d * d) / 42.0 >= 10.0;
        bool emptiedAbove = false;
        Voxel* grid = cell.voxels.writable();
        for (int j = col.top; j >= 0; --j) {
            if (farFromTunnel && j != 1 && j != 33)
                continue;
            const int i = Cell::gridIndex(x, j, z);
            Voxel& v = grid[i];
            if (v.material == 0 || (pass == 1 && emptiedByFirst[j]))
                continue;
            const double Y = 32.0 * cell.cellY + j;
            double e = Y - yc;
            if (e < 0.0)
                e *= 4.0;
            const double value = (e * e - R + d * d) / 42.0;
            const float fv = static_cast<float>(value);
            if (value <= 0.0 || emptiedAbove)
                cell.density[i] = std::min(cell.density[i], fv);
            if (j == 1 || j == 33)
                cell.density[i] = fv;
            if (value <= 0.0) {
                v.material = 0;
                emptiedAbove = true;
                if (pass == 0)
                    emptiedByFirst[j] = true;
            } else if (value < 10.0 && Y < col.H - 1) {
                v.material = code;
            }
        }
    }
}

}  // namespace

void CaveCarver::carveCaverns(Cell& cell, const Cave& cave, int x, int z, std::uint8_t code) {
    const Column col = columnOf(cell, x, z);
    // Only voxels below 0.1 change inside the band, so most samples stop
    // after the octaves that prove them above it. The voxels of the column
    // are gathered first and their octaves summed side by side: a sample
    // depends on its own voxel alone.
    const double offset = 1.0 - cave.cavernFrequency;
    const double limit = 0.1 - offset;
    int index[Cell::kGrid];
    bool edge[Cell::kGrid];
    double ys[Cell::kGrid], limits[Cell::kGrid], values[Cell::kGrid];
    bool atLeast[Cell::kGrid];
    int n = 0;
    Voxel* grid = cell.voxels.writable();
    for (int j = col.top; j >= 0; --j) {
        const int i = Cell::gridIndex(x, j, z);
        if (grid[i].material == 0)
            continue;
        const int Y = 32 * cell.cellY + j;
        const int depth = col.H - Y;
        if (outsideBand(cave, depth))
            continue;
        const bool nearEdge =
            depth - 2 < cave.minCavernDepth || (cave.maxCavernDepth != -1 && depth + 2 > cave.maxCavernDepth);
        index[n] = i;
        edge[n] = nearEdge;
        ys[n] = Y / static_cast<double>(cave.cavernSize[1]);
        limits[n] = nearEdge ? HUGE_VAL : limit;
        ++n;
    }
    if (n == 0)
        return;
    const FractalNoiseColumn3D noise(col.X / cave.cavernSize[0], col.Z / cave.cavernSize[2], 0.5, 2.0, 6);
    noise.sampleMany(ys, limits, n, values, atLeast);
    for (int k = 0; k < n; ++k) {
        if (atLeast[k])
            continue;
        const int i = index[k];
        Voxel& v = grid[i];
        const double r = values[k] + offset;
        const float t = static_cast<float>(100.0 * r);
        if (edge[k]) {
            cell.density[i] = t;
            v.material = code;
        } else if (r < 0.0) {
            cell.density[i] = t;
            v.material = 0;
        } else if (r < 0.1) {
            cell.density[i] = t;
            v.material = code;
        }
    }
}

void CaveCarver::carveSurfaceNoise(Cell& cell, const Cave& cave, int x, int z, std::uint8_t code) {
    const Column col = columnOf(cell, x, z);
    const double gate = 200.0 * fractalNoise2D(col.X / 200.0 * cave.spacing, col.Z / 200.0 * cave.spacing, 0.5, 2.0, 1);
    if (cave.horizontalFrequency > gate)
        return;
    const double offset = 1.0 - cave.cavernFrequency;
    const double limit = 0.1 - offset;
    int index[Cell::kGrid];
    double ys[Cell::kGrid], limits[Cell::kGrid], values[Cell::kGrid];
    bool atLeast[Cell::kGrid];
    int n = 0;
    for (int j = Cell::kGrid - 1; j >= 0; --j) {
        const int Y = 32 * cell.cellY + j;
        const int depth = col.H - Y;
        if (outsideBand(cave, depth))
            continue;
        index[n] = Cell::gridIndex(x, j, z);
        ys[n] = Y / static_cast<double>(cave.cavernSize[1]);
        limits[n] = limit;
        ++n;
    }
    if (n == 0)
        return;
    const FractalNoiseColumn3D noise(col.X / cave.cavernSize[0], col.Z / cave.cavernSize[2], 0.5, 2.0, cave.roughness);
    noise.sampleMany(ys, limits, n, values, atLeast);
    for (int k = 0; k < n; ++k) {
        if (atLeast[k])
            continue;
        const double r = values[k] + offset;
        if (r < 0.1) {
            const int i = index[k];
            cell.density[i] = static_cast<float>(100.0 * r);
            cell.voxels.edit(i).material = code;
        }
    }
}
