/*
 * Serves a cell's triangles to the collision library from a flat grid of blocks. The constructor
 * counts the triangles per block, files their numbers in block order and records the bounds of all
 * corners on the way. processAllTriangles rejects boxes outside those bounds, walks the blocks
 * near the box and hands over the triangles whose own box touches it. The lists do not change
 * between constructor and destructor, so queries read them without a lock.
 */
#include "world/terrain/CellCollisionShape.h"

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "world/terrain/BufferPool.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Whatever a pooled vector still holds does not matter: each list is either assigned, or resized
// and then written in every slot.
template <class T>
std::vector<T> fromPool() {
    return BufferPool<T>::shared().take();
}
template <class T>
void toPool(std::vector<T>& v) {
    BufferPool<T>::shared().give(v);
}
}  // namespace

CellCollisionShape::CellCollisionShape(std::vector<glm::vec3> positions, const std::vector<std::uint16_t>& indices,
                                       btScalar originX, btScalar originY, btScalar originZ)
    : vertices(std::move(positions)),
      triangleCorners(fromPool<std::uint16_t>()),
      firstInBlock(fromPool<std::uint32_t>()),
      filed(fromPool<std::uint32_t>()),
      origin(originX, originY, originZ),
      localMin(0, 0, 0),
      localMax(0, 0, 0) {
    // A trailing part of a triangle is dropped: 8 indices give 8 / 3 * 3 = 6.
    triangleCorners.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(indices.size() / 3 * 3));
    // The generic concave path of the collision library (no tree, no height
    // field, no distance field) is taken for this type.
    m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
    // An index past the vertices would read outside them; such a list is
    // refused as a whole.
    for (std::uint16_t i : triangleCorners)
        if (i >= vertices.size()) {
            triangleCorners.clear();
            // Clearing ended the range being walked, so the loop must stop here. The shape is then
            // empty: zero bounds, and queries return at once.
            break;
        }
    const std::size_t triangles = triangleCorners.size() / 3;
    std::vector<std::uint32_t> blockOfTriangle = fromPool<std::uint32_t>();
    blockOfTriangle.resize(triangles);
    firstInBlock.assign(kBlocks * kBlocks * kBlocks + 1, 0);
    glm::vec3 lo(0.0f), hi(0.0f);
    for (std::size_t t = 0; t < triangles; ++t) {
        const glm::vec3& a = vertices[triangleCorners[3 * t]];
        const glm::vec3& b = vertices[triangleCorners[3 * t + 1]];
        const glm::vec3& c = vertices[triangleCorners[3 * t + 2]];
        const glm::vec3 mn(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z}));
        const glm::vec3 mx(std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z}));
        lo = t == 0 ? mn : glm::vec3(std::min(lo.x, mn.x), std::min(lo.y, mn.y), std::min(lo.z, mn.z));
        hi = t == 0 ? mx : glm::vec3(std::max(hi.x, mx.x), std::max(hi.y, mx.y), std::max(hi.z, mx.z));
        // y runs fastest, so blocks stacked in y are neighbours in the list. A lowest corner at
        // (5, 13, 9) lies in blocks x 1, y 3, z 2: (2 * 9 + 1) * 9 + 3 = 174.
        const int block = (blockOf(mn.z) * kBlocks + blockOf(mn.x)) * kBlocks + blockOf(mn.y);
        blockOfTriangle[t] = static_cast<std::uint32_t>(block);
        // Counted one slot up, so that the running sum below turns slot b into the start of block
        // b and slot b + 1 into its end.
        ++firstInBlock[static_cast<std::size_t>(block) + 1];
    }
    for (std::size_t b = 1; b < firstInBlock.size(); ++b)
        firstInBlock[b] += firstInBlock[b - 1];
    filed.resize(triangles);
    std::vector<std::uint32_t> fill = fromPool<std::uint32_t>();
    // A copy of the starts serves as write positions, because firstInBlock itself must stay intact
    // for queries. Within a block the triangles keep their original order.
    fill.assign(firstInBlock.begin(), firstInBlock.end() - 1);
    for (std::size_t t = 0; t < triangles; ++t)
        filed[fill[blockOfTriangle[t]]++] = static_cast<std::uint32_t>(t);
    toPool(fill);
    toPool(blockOfTriangle);
    localMin.setValue(lo.x, lo.y, lo.z);
    localMax.setValue(hi.x, hi.y, hi.z);
}

CellCollisionShape::~CellCollisionShape() {
    toPool(vertices);
    toPool(triangleCorners);
    toPool(firstInBlock);
    toPool(filed);
}

int CellCollisionShape::blockOf(double local) {
    // Written as a negation so that NaN lands in block 0 too, along with zero and negative values.
    // At the upper end 36 / 4 = 9 is held to block 8.
    if (!(local > 0.0))
        return 0;
    return std::min(kBlocks - 1, static_cast<int>(local / kBlock));
}

// Unchecked: t must be below triangleCount(). The sum is taken in btScalar so that a far origin
// does not cost the float position its fraction.
btVector3 CellCollisionShape::corner(std::size_t t, int k) const {
    const glm::vec3& p = vertices[triangleCorners[3 * t + static_cast<std::size_t>(k)]];
    return btVector3(origin.x() + btScalar(p.x), origin.y() + btScalar(p.y), origin.z() + btScalar(p.z));
}

void CellCollisionShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                             const btVector3& aabbMax) const {
    if (triangleCorners.empty())
        return;
    const btVector3 lo = aabbMin - origin, hi = aabbMax - origin;
    if (lo.x() > localMax.x() || lo.y() > localMax.y() || lo.z() > localMax.z() || hi.x() < localMin.x() ||
        hi.y() < localMin.y() || hi.z() < localMin.z())
        return;
    // A triangle is filed by its lowest corner, so blocks up to its reach
    // below the box still hold triangles that enter it.
    const int x0 = blockOf(lo.x() - kTriangleReach), x1 = blockOf(hi.x());
    // For a box from local y 9 to 10 this gives blocks 1 to 2, since blockOf(7) is 1; a triangle
    // spanning 7.5 to 9.2 is thus found.
    const int y0 = blockOf(lo.y() - kTriangleReach), y1 = blockOf(hi.y());
    const int z0 = blockOf(lo.z() - kTriangleReach), z1 = blockOf(hi.z());
    btVector3 triangle[3];
    for (int bz = z0; bz <= z1; ++bz)
        for (int bx = x0; bx <= x1; ++bx) {
            const std::size_t row = static_cast<std::size_t>((bz * kBlocks + bx) * kBlocks);
            // One run covers blocks y0 to y1 of this column, empty ones included.
            for (std::uint32_t i = firstInBlock[row + y0]; i < firstInBlock[row + y1 + 1]; ++i) {
                const std::size_t t = filed[i];
                for (int k = 0; k < 3; ++k)
                    triangle[k] = corner(t, k);
                btVector3 mn = triangle[0], mx = triangle[0];
                mn.setMin(triangle[1]);
                mn.setMin(triangle[2]);
                mx.setMax(triangle[1]);
                mx.setMax(triangle[2]);
                // Blocks are coarser than the query, so each triangle's own box is tested;
                // touching counts as a hit.
                if (mn.x() > aabbMax.x() || mn.y() > aabbMax.y() || mn.z() > aabbMax.z() || mx.x() < aabbMin.x() ||
                    mx.y() < aabbMin.y() || mx.z() < aabbMin.z())
                    continue;
                callback->processTriangle(triangle, 0, static_cast<int>(t));
            }
        }
}

void CellCollisionShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
    // As the triangle-mesh shapes do: the local box grown by the margin,
    // then moved by the transform.
    const btVector3 lo = origin + localMin, hi = origin + localMax;
    const btVector3 halfExtents = btScalar(0.5) * (hi - lo) + btVector3(getMargin(), getMargin(), getMargin());
    const btVector3 centre = btScalar(0.5) * (hi + lo);
    // Absolute values of the rotation make the extents add up, so the result encloses the turned
    // box.
    const btMatrix3x3 abs = t.getBasis().absolute();
    const btVector3 worldCentre = t(centre);
    const btVector3 extent = halfExtents.dot3(abs[0], abs[1], abs[2]);
    aabbMin = worldCentre - extent;
    aabbMax = worldCentre + extent;
}

void CellCollisionShape::calculateLocalInertia(btScalar, btVector3& inertia) const {
    // Static terrain only: no mass, no inertia.
    inertia.setValue(0, 0, 0);
}
