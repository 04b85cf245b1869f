/*
 * Cuts the screen's square along a line by walking its edges in order, so that both parts keep the
 * square's winding and can be drawn as fans.
 */
#include "render/ScreenPolygon.h"

#include <cmath>

namespace {
// Corners beyond the fifth are dropped rather than written past the array.
void addCorner(ScreenPolygon& p, const glm::vec2& v) {
    if (p.count < ScreenPolygon::kMaxCorners)
        p.corners[p.count++] = v;
}
}

ScreenPolygon ScreenPolygon::whole() {
    ScreenPolygon p;
    const glm::vec2 square[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const glm::vec2& v : square)
        addCorner(p, v);
    return p;
}

void ScreenPolygon::split(float a, float b, float c, ScreenPolygon& inside, ScreenPolygon& outside) {
    inside = ScreenPolygon();
    outside = ScreenPolygon();
    const ScreenPolygon square = whole();
    // One line cuts a convex polygon into two: walk the corners once and
    // hand each to its side, the crossings to both.
    for (int i = 0; i < square.count; ++i) {
        const glm::vec2 &p = square.corners[i], &q = square.corners[(i + 1) % square.count];
        const float fp = a * p.x + b * p.y + c, fq = a * q.x + b * q.y + c;
        addCorner(fp >= 0.0f ? inside : outside, p);
        if ((fp >= 0.0f) != (fq >= 0.0f) && fp != 0.0f && fq != 0.0f) {
            // The line's function is linear along the edge, so it is zero at the fraction fp / (fp
            // - fq). For x - 0.5 >= 0 the top edge gives -1.5 / -2 = 0.75, which is x = 0.5.
            const glm::vec2 cross = p + (q - p) * (fp / (fp - fq));
            addCorner(inside, cross);
            addCorner(outside, cross);
        } else if (fp == 0.0f) {
            addCorner(outside, p);  // on the line: a corner of both
        }
    }
    // A line that touches one corner or runs along an edge leaves one or two points here, which
    // enclose nothing.
    if (inside.count < 3)
        inside.count = 0;
    if (outside.count < 3)
        outside.count = 0;
}

float ScreenPolygon::area() const {
    float twice = 0.0f;
    for (int i = 0; i < count; ++i) {
        const glm::vec2 &p = corners[i], &q = corners[(i + 1) % count];
        twice += p.x * q.y - q.x * p.y;
    }
    return std::abs(twice) * 0.5f;
}
