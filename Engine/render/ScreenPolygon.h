#pragma once
#include <glm/vec2.hpp>

// A convex part of the screen in normalised device coordinates, drawn as a
// fan of triangles: the screen's square cut by a straight line, for passes
// that can only change the pixels on one side of it (a software rasterizer
// then never shades the rest).
struct ScreenPolygon {
    static constexpr int kMaxCorners = 5;  // a square less one corner
    glm::vec2 corners[kMaxCorners];
    int count = 0;

    // The square [-1, 1]^2 split by the line a x + b y + c = 0: `inside`
    // where a x + b y + c >= 0, `outside` the rest. Corners on the line are
    // the same in both, so that a pixel on it is drawn once.
    static void split(float a, float b, float c, ScreenPolygon& inside, ScreenPolygon& outside);
    // The whole square.
    static ScreenPolygon whole();
    // The vertices of its fan drawn as a triangle list: 0 when empty.
    int listVertexCount() const { return count >= 3 ? (count - 2) * 3 : 0; }
    // The area in NDC units (the square's is 4).
    float area() const;
};
