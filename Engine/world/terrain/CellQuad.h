#pragma once
#include <array>

#include "world/terrain/Cell.h"

// The quad that one grid edge crossing the surface produces, shared by the
// surface-material pass and the mesher so both pick the same corners.
struct CellQuad {
    struct Point {
        int x, y, z;
    };
    // Edge directions +x, +y, +z.
    static constexpr std::array<Point, 3> kDirections{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Corner c of the quad of an edge from p along direction d is p - kOffsets[d][c].
    static constexpr std::array<std::array<Point, 4>, 3> kOffsets{{
        {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    }};
    // Triangle corners of the quad: p empty, then p solid. Both wind so the
    // first triangle's normal points from the solid side to the empty side.
    static constexpr std::array<std::array<int, 6>, 2> kTriangles{{{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}}};

    static Point corner(int px, int py, int pz, int direction, int c) {
        const Point o = kOffsets[direction][c];
        return Point{px - o.x, py - o.y, pz - o.z};
    }

    // The solid grid point that gives a quad corner its material: the corner;
    // the corner on the other side of the edge; the corner without its z, x
    // and then y offset; p + e; p (taken without testing).
    static int materialPoint(const Cell& cell, int px, int py, int pz, int direction, int c) {
        const Point o = kOffsets[direction][c];
        const Point e = kDirections[direction];
        const Point candidates[6] = {
            {px - o.x, py - o.y, pz - o.z}, {px - o.x + e.x, py - o.y + e.y, pz - o.z + e.z},
            {px - o.x, py - o.y, pz},       {px, py - o.y, pz - o.z},
            {px - o.x, py, pz - o.z},       {px + e.x, py + e.y, pz + e.z},
        };
        for (const Point& q : candidates)
            if (cell.isSolid(q.x, q.y, q.z))
                return Cell::gridIndex(q.x, q.y, q.z);
        return Cell::gridIndex(px, py, pz);
    }
};
