#pragma once
#include <cstdint>
#include <vector>

#include <BulletCollision/CollisionShapes/btConcaveShape.h>

#include <glm/vec3.hpp>

// A cell's static collision mesh without a tree: its triangles are filed by
// the block of the voxel grid their lowest corner lies in, so a query walks
// the blocks its box touches. Building it is one pass over the triangles.
// Corners are in world coordinates, cell origin plus the cell-local float
// position, in double precision, as the drawn mesh places them.
class CellCollisionShape : public btConcaveShape {
public:
    // Contouring's shared vertex positions (cell-local) and three indices
    // per triangle.
    CellCollisionShape(std::vector<glm::vec3> positions, const std::vector<std::uint16_t>& indices, btScalar originX,
                       btScalar originY, btScalar originZ);
    // The lists go back to the cells' shared pools: bodies come and go as
    // things move, and storage touched before costs no fresh pages.
    ~CellCollisionShape() override;

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override;
    void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
    void setLocalScaling(const btVector3& scaling) override { localScaling = scaling; }
    const btVector3& getLocalScaling() const override { return localScaling; }
    void calculateLocalInertia(btScalar mass, btVector3& inertia) const override;
    const char* getName() const override { return "CellCollisionShape"; }

    std::size_t triangleCount() const { return triangleCorners.size() / 3; }
    // Corner k (0..2) of triangle t in world coordinates.
    btVector3 corner(std::size_t t, int k) const;

private:
    static constexpr int kBlock = 4;               // voxels per block edge
    static constexpr int kBlocks = 9;              // blocks per axis over 0..35
    static constexpr double kTriangleReach = 2.0;  // a triangle spans at most this per axis
    static int blockOf(double local);

    std::vector<glm::vec3> vertices;             // cell-local
    std::vector<std::uint16_t> triangleCorners;  // three vertex numbers per triangle
    std::vector<std::uint32_t> firstInBlock;     // kBlocks^3 + 1 offsets into filed
    std::vector<std::uint32_t> filed;            // triangle numbers by block
    btVector3 origin;
    btVector3 localMin, localMax;  // of all corners, cell-local
    btVector3 localScaling{1, 1, 1};
};
