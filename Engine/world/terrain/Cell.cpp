#include "world/terrain/Cell.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <glm/geometric.hpp>

#include "world/terrain/CellCollisionShape.h"
#include "world/terrain/CellMeshUploader.h"
#include "world/terrain/BufferPool.h"
#include "world/terrain/CellQuad.h"
#include "world/terrain/FoliagePackage.h"
#include "world/terrain/RigidBodyHost.h"
#include "world/terrain/VoxelChunk.h"

static_assert(sizeof(btScalar) == 8, "the world needs Bullet in double precision");

namespace {

// Per-thread contouring scratch, reused from cell to cell so the mesher's
// inner loops never allocate once a thread has warmed up.
struct ContourScratch {
    // Vertex lookup: a direct table keyed by the integer parts of a vertex
    // position (each 0..33, laid out like the grid) holding the first vertex
    // with that key. Positions of different grid points share a key only
    // where a delta is 255; those go to the short overflow list. Every slot
    // is -1 between meshes: the used keys are reset after each mesh.
    std::vector<std::int32_t> head = std::vector<std::int32_t>(Cell::kGridPoints, -1);
    std::vector<std::int32_t> usedKeys;
    std::vector<std::int32_t> overflow;

    // Vertex placement: per column, bit y set where sample y is clearly
    // positive, and where it is clearly negative.
    std::uint64_t positiveBits[Cell::kGrid][Cell::kGrid];
    std::uint64_t negativeBits[Cell::kGrid][Cell::kGrid];

    // Meshing: each column's solid voxels as bits.
    std::uint64_t solidBits[Cell::kGrid][Cell::kGrid];

    // Smoothing: triangles per vertex in compressed rows.
    std::vector<std::int32_t> rowStart;
    std::vector<std::int32_t> rowFill;
    std::vector<std::int32_t> vertexTriangles;

    void endLookup() {
        for (std::int32_t k : usedKeys)
            head[static_cast<std::size_t>(k)] = -1;
        usedKeys.clear();
        overflow.clear();
    }
};

// The vertex offsets d / 255 of a delta byte, as vertexPosition computes them.
struct DeltaTable {
    float value[256];
    DeltaTable() {
        for (int d = 0; d < 256; ++d)
            value[d] = float(d) / 255.0f;
    }
};
const DeltaTable kDelta;

ContourScratch& scratch() {
    thread_local ContourScratch s;
    return s;
}

// Bit y set where voxel y of a 34-voxel column is solid. Four voxels are
// tested at once: the material is each word's top byte.
std::uint64_t solidColumnBits(const Voxel* column) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t empty = 0;
    for (int y = 0; y + 4 <= Cell::kGrid; y += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + y));
        const __m128i materials = _mm_srli_epi32(words, 24);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(materials, zero)));
        empty |= std::uint64_t(mask) << y;
    }
    std::uint64_t bits = ~empty & ((std::uint64_t(1) << 32) - 1);
    bits |= std::uint64_t(column[32].material != 0) << 32;
    bits |= std::uint64_t(column[33].material != 0) << 33;
    return bits;
#else
    std::uint64_t bits = 0;
    for (int y = 0; y < Cell::kGrid; ++y)
        bits |= std::uint64_t(column[y].material != 0) << y;
    return bits;
#endif
}

constexpr float kDegenerateX = -2.0f;
// cos(1.3962634): neighbours beyond an 80-degree crease keep their own normal.
const float kCreaseCos = static_cast<float>(std::cos(1.3962634));

}  // namespace

namespace {
template <class T>
BufferPool<T>& pool(const std::vector<T>&) {
    return BufferPool<T>::shared();
}
template <class T>
void giveBack(std::vector<T>& v) {
    BufferPool<T>::shared().give(v);
}
// Lists handed back after an upload come again from the pool, so a
// recontour or a new build reuses storage that is already touched.
template <class T>
void reuse(std::vector<T>& v) {
    if (v.capacity() == 0)
        v = BufferPool<T>::shared().take();
}
}  // namespace

Cell::Cell()
    : density(pool(density).take(kGridPoints, 0.0f)),
      columnHeight(pool(columnHeight).take(kColumns, 0.0)),
      columnBiome(pool(columnBiome).take(kColumns, nullptr)),
      columnWeight(pool(columnWeight).take(kColumns, 1.0)) {
    for (auto& b : neighbourMask)
        b.store(0, std::memory_order_relaxed);
}

Cell::~Cell() {
    if (body && bodyHost)
        bodyHost->removeRigidBody(body);
    destroyBody();
    giveBack(density);
    giveBack(columnHeight);
    giveBack(columnBiome);
    giveBack(columnWeight);
    releaseMeshLists();
}

void Cell::releaseMeshLists() {
    giveBack(finalVertices);
    giveBack(meshVertices);
    giveBack(indices);
    giveBack(faceNormals);
}

void Cell::releaseBuildData() {
    giveBack(density);
    giveBack(columnBiome);
    giveBack(columnWeight);
}

void Cell::prepareThread() {
    scratch();
}

void Cell::setKey(cellKey k) {
    key = k;
    const CellCoord c = CellCoord::fromKey(k);
    cellX = c.x;
    cellY = c.y;
    cellZ = c.z;
}

glm::vec3 Cell::vertexPosition(int x, int y, int z) const {
    const Voxel v = voxels[gridIndex(x, y, z)];
    return glm::vec3(float(x) + float(v.deltaX) / 255.0f, float(y) + float(v.deltaY) / 255.0f,
                     float(z) + float(v.deltaZ) / 255.0f);
}

void Cell::placeVertices() {
    static constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                          {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    static constexpr int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Most cubes lie wholly inside or outside: when all eight densities
    // share a sign and are far enough from zero that no product of two can
    // round to zero, no edge counts and the deltas are 127. Anything else
    // (zeros, tiny values, NaN) takes the full edge test below.
    constexpr float kClear = kClearDensity;
    // A cell that gave its samples back keeps the deltas it has.
    if (density.size() != static_cast<std::size_t>(kGridPoints))
        return;
    Voxel* grid = voxels.writable();
    ContourScratch& s = scratch();
    constexpr std::uint64_t kAllSamples = (std::uint64_t(1) << kGrid) - 1;
    std::uint64_t allPositive = kAllSamples, allNegative = kAllSamples;
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x) {
            const float* column = &density[static_cast<std::size_t>(gridIndex(x, 0, z))];
            std::uint64_t positive = 0, negative = 0;
            // NaN is neither: both tests fail, as they do one by one.
#if defined(__SSE2__)
            const __m128 clear = _mm_set1_ps(kClear), minusClear = _mm_set1_ps(-kClear);
            for (int y = 0; y + 4 <= kGrid; y += 4) {
                const __m128 d = _mm_loadu_ps(column + y);
                positive |= std::uint64_t(_mm_movemask_ps(_mm_cmpgt_ps(d, clear))) << y;
                negative |= std::uint64_t(_mm_movemask_ps(_mm_cmplt_ps(d, minusClear))) << y;
            }
            for (int y = kGrid / 4 * 4; y < kGrid; ++y) {
#else
            for (int y = 0; y < kGrid; ++y) {
#endif
                positive |= std::uint64_t(column[y] > kClear) << y;
                negative |= std::uint64_t(column[y] < -kClear) << y;
            }
            s.positiveBits[z][x] = positive;
            s.negativeBits[z][x] = negative;
            allPositive &= positive;
            allNegative &= negative;
        }
    // The deltas of a uniform cube, over a voxel's word: its material kept.
    auto setUniform = [](Voxel* column, int count) {
        for (int y = 0; y < count; ++y)
            column[y] = Voxel::fromWord((column[y].toWord() & 0xFF000000u) | 0x007F7F7Fu);
    };
    // Every sample clearly on one side: every cube is uniform.
    if (allPositive == kAllSamples || allNegative == kAllSamples) {
        for (int z = 0; z <= 32; ++z)
            for (int x = 0; x <= 32; ++x)
                setUniform(grid + gridIndex(x, 0, z), 33);
        return;
    }
    constexpr std::uint64_t kCubes = (std::uint64_t(1) << 33) - 1;  // cubes 0..32 of a column
    for (int z = 0; z <= 32; ++z)
        for (int x = 0; x <= 32; ++x) {
            // A cube is uniform when its eight corners are all clearly
            // positive or all clearly negative: its four corner columns at y
            // and at y + 1.
            const std::uint64_t p = s.positiveBits[z][x] & s.positiveBits[z][x + 1] & s.positiveBits[z + 1][x + 1] &
                                    s.positiveBits[z + 1][x];
            const std::uint64_t n = s.negativeBits[z][x] & s.negativeBits[z][x + 1] & s.negativeBits[z + 1][x + 1] &
                                    s.negativeBits[z + 1][x];
            std::uint64_t mixed = ~((p & (p >> 1)) | (n & (n >> 1))) & kCubes;
            setUniform(grid + gridIndex(x, 0, z), 33);
            while (mixed) {
                const int y = __builtin_ctzll(mixed);
                mixed &= mixed - 1;
                Voxel& v = grid[gridIndex(x, y, z)];
                float d[8];
                for (int c = 0; c < 8; ++c)
                    d[c] = density[gridIndex(x + kCorner[c][0], y + kCorner[c][1], z + kCorner[c][2])];
                float sx = 0.0f, sy = 0.0f, sz = 0.0f;
                int count = 0;
                for (const auto& e : kEdge) {
                    const float da = d[e[0]], db = d[e[1]];
                    if (da * db > 0.0f)
                        continue;
                    const float diff = da - db;
                    const float t = std::fabs(diff) > 0.000001f ? da / diff : 0.0f;
                    const int* a = kCorner[e[0]];
                    const int* b = kCorner[e[1]];
                    sx += float(a[0]) + float(b[0] - a[0]) * t;
                    sy += float(a[1]) + float(b[1] - a[1]) * t;
                    sz += float(a[2]) + float(b[2] - a[2]) * t;
                    ++count;
                }
                if (count > 0) {
                    v.deltaX = static_cast<std::uint8_t>(static_cast<int>(sx / float(count) * 255.0f));
                    v.deltaY = static_cast<std::uint8_t>(static_cast<int>(sy / float(count) * 255.0f));
                    v.deltaZ = static_cast<std::uint8_t>(static_cast<int>(sz / float(count) * 255.0f));
                } else {
                    v.deltaX = v.deltaY = v.deltaZ = 127;
                }
            }
        }
}

void Cell::flagNeighbour(int fx, int fy, int fz) {
    if (fx == 0 && fy == 0 && fz == 0)
        return;
    auto set = [this](int dx, int dy, int dz) {
        neighbourMask[maskIndex(dx, dy, dz)].store(1, std::memory_order_relaxed);
    };
    if (fx)
        set(fx, 0, 0);
    if (fy)
        set(0, fy, 0);
    if (fz)
        set(0, 0, fz);
    if (fx && fy)
        set(fx, fy, 0);
    if (fx && fz)
        set(fx, 0, fz);
    if (fy && fz)
        set(0, fy, fz);
    if (fx && fy && fz)
        set(fx, fy, fz);
}

void Cell::buildMesh() {
    meshGrid<true>();
}

template <bool kDrawn>
void Cell::meshGrid() {
    if constexpr (kDrawn)
        for (auto& b : neighbourMask)
            b.store(0, std::memory_order_relaxed);
    ContourScratch& s = scratch();
    reuse(meshVertices);
    reuse(indices);
    surfaceTriangles = 0;
    // A compact grid is one material all through: no face anywhere.
    const Voxel* grid = voxels.data();
    if (!grid)
        return;
    auto flagOf = [](int v) { return v == 1 ? -1 : (v == 32 ? 1 : 0); };
    // The index of the vertex at grid point q, made on first use. A vertex is
    // identified by its exact position, so two grid points whose vertices
    // coincide (a delta of 255 meets its neighbour's 0) share one.
    auto vertexOf = [&](int px, int py, int pz, int d, int c) -> std::int32_t {
        const CellQuad::Point q = CellQuad::corner(px, py, pz, d, c);
        const Voxel& v = grid[gridIndex(q.x, q.y, q.z)];
        const glm::vec3 pos(float(q.x) + kDelta.value[v.deltaX], float(q.y) + kDelta.value[v.deltaY],
                            float(q.z) + kDelta.value[v.deltaZ]);
        // Integer parts of the position: the grid point, one further where the delta is 255.
        const std::int32_t key = gridIndex(q.x + (v.deltaX == 255), q.y + (v.deltaY == 255), q.z + (v.deltaZ == 255));
        std::int32_t& slot = s.head[static_cast<std::size_t>(key)];
        if (slot >= 0) {
            if (meshVertices[static_cast<std::size_t>(slot)].position == pos)
                return slot;
            for (std::int32_t other : s.overflow)
                if (meshVertices[static_cast<std::size_t>(other)].position == pos)
                    return other;
        }
        const auto index = static_cast<std::int32_t>(meshVertices.size());
        std::int32_t materialVoxel = 0;
        if constexpr (kDrawn)
            materialVoxel = CellQuad::materialPoint(*this, px, py, pz, d, c);
        meshVertices.push_back(MeshVertex{pos, materialVoxel});
        if (slot < 0) {
            slot = index;
            s.usedKeys.push_back(key);
        } else {
            s.overflow.push_back(index);
        }
        return index;
    };
    // Each column's solid voxels as bits (bit y for grid row y): a face lies
    // wherever a bit differs from its neighbour's along x, y or z, so whole
    // uniform runs are passed over at once.
    auto& solid = s.solidBits;
    for (int z = 0; z < kGrid; ++z)
        for (int x = 0; x < kGrid; ++x)
            solid[z][x] = solidColumnBits(grid + gridIndex(x, 0, z));
    constexpr std::uint64_t kRows = 0x1FFFFFFFEull;  // grid rows 1..32
    for (int z = 1; z <= 32; ++z)
        for (int x = 1; x <= 32; ++x) {
            const std::uint64_t here = solid[z][x];
            // Faces towards +x, +y, +z, in the order the quads are made.
            const std::uint64_t faces[3] = {(here ^ solid[z][x + 1]) & kRows, (here ^ (here >> 1)) & kRows,
                                            (here ^ solid[z + 1][x]) & kRows};
            std::uint64_t any = faces[0] | faces[1] | faces[2];
            while (any) {
                const int y = __builtin_ctzll(any);
                any &= any - 1;
                const bool isSolid = (here >> y) & 1;
                for (int d = 0; d < 3; ++d) {
                    if (!((faces[d] >> y) & 1))
                        continue;
                    if constexpr (kDrawn)
                        flagNeighbour(flagOf(x), flagOf(y), flagOf(z));
                    // The quad's corners in the order its triangles use them,
                    // each made at its first use as before.
                    std::int32_t corner[4] = {-1, -1, -1, -1};
                    for (int c : CellQuad::kTriangles[isSolid ? 1 : 0]) {
                        if (corner[c] < 0)
                            corner[c] = vertexOf(x, y, z, d, c);
                        indices.push_back(static_cast<std::uint16_t>(corner[c]));
                    }
                }
            }
        }
    s.endLookup();
    surfaceTriangles = static_cast<std::uint32_t>(indices.size() / 3);
}

void Cell::computeFaceNormals() {
    faceNormals.clear();
    reuse(faceNormals);
    faceNormals.reserve(indices.size() / 3);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint16_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 == i1 || i1 == i2 || i0 == i2) {
            faceNormals.emplace_back(kDegenerateX, 0.0f, 0.0f);
            continue;
        }
        const glm::vec3 p0 = meshVertices[i0].position;
        const glm::vec3 c = glm::cross(p0 - meshVertices[i1].position, p0 - meshVertices[i2].position);
        const float len = glm::length(c);
        // Three distinct but collinear corners have no normal either; dividing
        // by zero would hand NaN to the smoothing and the GPU.
        if (!(len > 0.0f)) {
            faceNormals.emplace_back(kDegenerateX, 0.0f, 0.0f);
            continue;
        }
        faceNormals.push_back(-c / len);
    }
}

namespace {
// Smoothed normals: each corner takes the mean of the face normals of the
// triangles around its vertex that lie within the crease angle of its own
// (a degenerate triangle keeps the fixed normal).
void smoothVertexNormals(Cell& cell) {
    if (cell.finalVertices.empty())
        return;
    ContourScratch& s = scratch();
    const std::size_t vertexCount = cell.meshVertices.size();
    const std::size_t triangleTotal = cell.indices.size() / 3;
    s.rowStart.assign(vertexCount + 1, 0);
    // A triangle is listed once per distinct vertex it uses.
    auto distinctCorner = [&](std::size_t t, int k) {
        const std::uint16_t v = cell.indices[3 * t + k];
        for (int j = 0; j < k; ++j)
            if (cell.indices[3 * t + j] == v)
                return false;
        return true;
    };
    for (std::size_t t = 0; t < triangleTotal; ++t)
        for (int k = 0; k < 3; ++k)
            if (distinctCorner(t, k))
                ++s.rowStart[cell.indices[3 * t + k] + 1];
    for (std::size_t v = 0; v < vertexCount; ++v)
        s.rowStart[v + 1] += s.rowStart[v];
    s.rowFill.assign(s.rowStart.begin(), s.rowStart.end() - 1);
    s.vertexTriangles.resize(static_cast<std::size_t>(s.rowStart[vertexCount]));
    for (std::size_t t = 0; t < triangleTotal; ++t)
        for (int k = 0; k < 3; ++k)
            if (distinctCorner(t, k))
                s.vertexTriangles[s.rowFill[cell.indices[3 * t + k]]++] = static_cast<std::int32_t>(t);

    for (std::size_t t = 0; t < triangleTotal; ++t) {
        const glm::vec3 nt = cell.faceNormals[t];
        const bool degenerate = nt.x == kDegenerateX;
        for (int k = 0; k < 3; ++k) {
            const std::uint16_t v = cell.indices[3 * t + k];
            glm::vec3 sum = nt;
            if (!degenerate) {
                for (std::int32_t r = s.rowStart[v]; r < s.rowStart[v + 1]; ++r) {
                    const std::size_t u = static_cast<std::size_t>(s.vertexTriangles[r]);
                    if (u == t)
                        continue;
                    const glm::vec3 nu = cell.faceNormals[u];
                    if (glm::dot(nt, nu) < kCreaseCos)
                        continue;
                    sum += nu;
                }
            }
            const float len = glm::length(sum);
            const glm::vec3 n = len > 0.0f ? sum / len : nt;
            TerrainVertex& out = cell.finalVertices[3 * t + k];
            out.normal[0] = n.x;
            out.normal[1] = n.y;
            out.normal[2] = n.z;
        }
    }
}
}  // namespace

// The drawn list is written with the face normals first and the smoothed
// normals overwrite them: one streaming write and one pass over the normals
// measured faster than working the smoothed normals out first and writing
// each vertex once.
void Cell::assembleVertices() {
    finalVertices.clear();
    reuse(finalVertices);
    finalVertices.reserve(indices.size());
    static constexpr float kWeights[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const glm::vec3 n = faceNormals[t / 3];
        std::int32_t m[3];
        for (int k = 0; k < 3; ++k)
            m[k] = voxels.material(meshVertices[indices[t + k]].materialVoxel);
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 p = meshVertices[indices[t + k]].position;
            TerrainVertex v{};
            v.position[0] = p.x;
            v.position[1] = p.y;
            v.position[2] = p.z;
            v.normal[0] = n.x;
            v.normal[1] = n.y;
            v.normal[2] = n.z;
            for (int j = 0; j < 3; ++j) {
                v.materials[j] = m[j];
                v.weights[j] = kWeights[k][j];
            }
            finalVertices.push_back(v);
        }
    }
    smoothVertexNormals(*this);
}

void Cell::buildBody() {
    if (indices.size() < 3)
        return;
    // A shape filed by the voxel grid instead of a tree over the triangles:
    // building a tree was most of a cell's build.
    std::vector<glm::vec3> positions = BufferPool<glm::vec3>::shared().take();
    positions.resize(meshVertices.size());
    for (std::size_t i = 0; i < meshVertices.size(); ++i)
        positions[i] = meshVertices[i].position;
    collisionShape = new CellCollisionShape(std::move(positions), indices, 32.0 * cellX, 32.0 * cellY, 32.0 * cellZ);
    collisionShape->setMargin(0.15);
    motionState = new btDefaultMotionState(btTransform::getIdentity());
    btRigidBody::btRigidBodyConstructionInfo info(0.0, motionState, collisionShape, btVector3(0, 0, 0));
    info.m_linearDamping = 0.0;
    info.m_angularDamping = 0.0;
    info.m_friction = 0.25;
    info.m_rollingFriction = 0.0;
    info.m_restitution = btScalar(0.1f);
    info.m_linearSleepingThreshold = 0.8;
    info.m_angularSleepingThreshold = 1.0;
    info.m_additionalDamping = true;
    info.m_additionalDampingFactor = 0.005;
    info.m_additionalLinearDampingThresholdSqr = 0.01;
    info.m_additionalAngularDampingThresholdSqr = 0.01;
    info.m_additionalAngularDampingFactor = 0.01;
    body = new btRigidBody(info);
}

void Cell::destroyBody() {
    delete body;
    body = nullptr;
    delete collisionShape;
    collisionShape = nullptr;
    delete motionState;
    motionState = nullptr;
}

void Cell::contour(bool withBody) {
    // Every list a contour appends to starts empty, and the previous body
    // goes first, so contouring a grid twice gives the same mesh and one body.
    clearContour();
    buildMesh();
    computeFaceNormals();
    assembleVertices();
    if (withBody)
        buildBody();
}

void Cell::clearContour() {
    if (body && bodyHost)
        bodyHost->removeRigidBody(body);
    destroyBody();
    meshVertices.clear();
    indices.clear();
    faceNormals.clear();
    finalVertices.clear();
    for (auto& b : neighbourMask)
        b.store(0, std::memory_order_relaxed);
    surfaceTriangles = 0;
}

void Cell::buildBodyFromGrid() {
    if (body)
        return;
    meshVertices.clear();
    indices.clear();
    meshGrid<false>();
    buildBody();
    giveBack(meshVertices);
    giveBack(indices);
}

void Cell::recontour(CellMeshUploader* uploader, bool withBody) {
    busy.store(true);
    contour(withBody);
    if (uploader)
        uploadMesh(*uploader);
    busy.store(false);
    dirty = false;
}

void Cell::uploadMesh(CellMeshUploader& uploader) {
    vertexBuffer.reset();
    if (meshVertices.empty() || finalVertices.empty()) {
        triangleCount = 0;
        releaseMeshLists();
        return;
    }
    vertexBuffer = uploader.createVertexBuffer(finalVertices.data(), finalVertices.size());
    triangleCount = static_cast<std::uint32_t>(finalVertices.size() / 3);
    releaseMeshLists();
}

void Cell::applyVoxelChunk(const VoxelChunk& chunk, VoxelChangeList& changes) {
    const CellCoord base = CellCoord::fromKey(chunk.baseKey);
    const int startX = chunk.originX + 32 * (base.x - cellX);
    const int startY = chunk.originY + 32 * (base.y - cellY);
    const int startZ = chunk.originZ + 32 * (base.z - cellZ);
    const int endX = startX + chunk.sizeX, endY = startY + chunk.sizeY, endZ = startZ + chunk.sizeZ;
    // A dense chunk whose list does not match its box is refused as a whole:
    // indexing it would read outside the list.
    if (!chunk.hasValidBox() || static_cast<std::int64_t>(chunk.voxels.size()) != chunk.volume())
        return;
    if (foliage) {
        foliage->removeInBox(startX + 1, startY, startZ + 1, endX - 1, endY - 1, endZ - 1);
        foliage->rebuild(cellX, cellY, cellZ, 0.0f, true);
    }
    const int x0 = std::max(0, startX), x1 = std::min(kGrid, endX);
    const int y0 = std::max(0, startY), y1 = std::min(kGrid, endY);
    const int z0 = std::max(0, startZ), z1 = std::min(kGrid, endZ);
    for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
            for (int z = z0; z < z1; ++z) {
                const VoxelWrapper& w = chunk.voxels[chunk.linearIndex(x - startX, y - startY, z - startZ)];
                if (!w.isModified())
                    continue;
                Voxel& v = voxels.edit(gridIndex(x, y, z));
                if (v.material != w.voxel.material)
                    changes.push_back(VoxelChange{32.0 * cellX + x, 32.0 * cellY + y, 32.0 * cellZ + z, v.material,
                                                  w.voxel.material});
                v = w.voxel;
            }
    dirty = true;
}

void Cell::flushBillboardRemovals() {
    if (foliage)
        for (const FoliageRemoval& r : foliageRemovals)
            foliage->removeNear(r.x, r.y, r.z, r.radius);
    foliageRemovals.clear();
}

void Cell::flushBillboardAdditions() {
    if (foliage)
        for (const FoliageAddition& a : foliageAdditions)
            foliage->addBillboards(a.name, a.x, a.y, a.z, a.rotation0, a.rotation1, a.scale, a.voxelX, a.voxelY,
                                   a.voxelZ);
    foliageAdditions.clear();
}
