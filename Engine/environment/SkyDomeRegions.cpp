#include "environment/SkyDomeRegions.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

namespace {
// The shader's directions and the camera's matrices are single precision:
// a direction this far below the horizon is still taken for one above, and
// the moon's square is taken this much wider.
constexpr double kHorizonSlack = 1e-4;
constexpr double kMoonWidening = 1.01, kMoonSlack = 1e-4;
// Pixels added round the moon's box; the height of the moon beyond which the
// shader takes a fixed side axis, and how near to it both are tried.
constexpr int32_t kMoonMarginPixels = 2;
constexpr float kMoonAxisSwitch = 0.99f, kMoonAxisSlack = 0.005f;
}  // namespace

SkyDomeRegions::SkyDomeRegions(const glm::mat4& vp, uint32_t width, uint32_t height)
    : viewProjection(vp), inverse(glm::inverse(glm::dmat4(vp))), width(width), height(height) {}

int32_t SkyDomeRegions::rowsAboveHorizon() const {
    // Over a row's strip the height of the direction, a ratio of two linear
    // functions of the screen position, is largest at one of its corners.
    auto aboveAt = [this](double nx, double ny, bool& sure) {
        const glm::dvec4 far = inverse * glm::dvec4(nx, ny, 1.0, 1.0);
        if (!(std::fabs(far.w) > 1e-12)) {
            sure = false;
            return true;
        }
        const glm::dvec3 dir = glm::dvec3(far) / far.w;
        const double length = glm::length(dir);
        return !(length > 0.0) || dir.y / length > -kHorizonSlack;
    };
    for (uint32_t row = height; row-- > 0;) {
        const double top = 1.0 - double(row) / height * 2.0, bottom = 1.0 - double(row + 1) / height * 2.0;
        bool sure = true;
        bool above = false;
        for (double nx : {-1.0, 1.0})
            for (double ny : {bottom, top})
                above = aboveAt(nx, ny, sure) || above;
        if (!sure)
            return int32_t(height);
        if (above)
            return int32_t(row + 1);
    }
    return 0;
}

SkyDomeRegions::Box SkyDomeRegions::moonBox(const glm::vec3& toMoon, float discWidth) const {
    if (!std::isfinite(discWidth) || !std::isfinite(toMoon.x) || !std::isfinite(toMoon.y) || !std::isfinite(toMoon.z))
        return whole();
    // Near the height where the shader turns its axes either may be taken.
    const float height = std::fabs(toMoon.y);
    Box box;
    if (height < kMoonAxisSwitch + kMoonAxisSlack)
        box = unite(box, squareBox(toMoon, glm::normalize(glm::cross(glm::vec3(0, 1, 0), toMoon)), discWidth));
    if (height >= kMoonAxisSwitch - kMoonAxisSlack)
        box = unite(box, squareBox(toMoon, glm::vec3(1, 0, 0), discWidth));
    return box;
}

SkyDomeRegions::Box SkyDomeRegions::unite(const Box& a, const Box& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

SkyDomeRegions::Box SkyDomeRegions::squareBox(const glm::vec3& toMoonF, const glm::vec3& sideF, float discWidth) const {
    const glm::dvec3 toMoon(toMoonF), side(sideF);
    const double length = glm::length(toMoon);
    if (!(length > 1e-6))
        return whole();
    // An orthonormal frame round the moon's direction: the shader's up axis
    // is already square to it, its side axis only on the sphere's belt.
    const glm::dvec3 axis = toMoon / length;
    const glm::dvec3 upAxis = glm::cross(toMoon, side);  // the shader's moonUp
    const double along = glm::dot(side, axis);
    const glm::dvec3 across = side - along * axis;
    const double acrossLength = glm::length(across), upLength = glm::length(upAxis);
    if (!(acrossLength > 0.1) || !(upLength > 0.1))
        return whole();
    const glm::dvec3 e1 = across / acrossLength, e2 = upAxis / upLength;
    // A unit direction d = c axis + x e1 + y e2 in the square has
    // |d·side| = |c along + x |across|| <= h and |d·up| = |y| |up| <= h.
    const double h = double(discWidth) * 0.5 * kMoonWidening + kMoonSlack;
    const double xMax = (h + std::fabs(along)) / acrossLength, yMax = h / upLength;
    const double cc = 1.0 - xMax * xMax - yMax * yMax;
    if (cc < 0.25)
        return whole();
    const double c = std::sqrt(cc);
    // Seen from the eye such a direction lies in the pyramid through these
    // rays (x / c between its two bounds, y / c within yMax / c).
    const double xLow = (-h / c - along) / acrossLength, xHigh = (h / c - along) / acrossLength;
    const double yEdge = yMax / c;
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    int inFront = 0;
    // Outside one of the view's side planes or behind it with all four rays:
    // nothing of the square shows.
    bool outside[5] = {true, true, true, true, true};
    for (double x : {xLow, xHigh}) {
        for (double y : {-yEdge, yEdge}) {
            const glm::dvec4 clip = viewProjection * glm::dvec4(axis + e1 * x + e2 * y, 0.0);
            const double planes[5] = {clip.w - clip.x, clip.w + clip.x, clip.w - clip.y, clip.w + clip.y, clip.w};
            for (int i = 0; i < 5; ++i)
                outside[i] = outside[i] && planes[i] < 0.0;
            if (clip.w > 1e-9) {
                ++inFront;
                minX = std::min(minX, clip.x / clip.w);
                maxX = std::max(maxX, clip.x / clip.w);
                minY = std::min(minY, clip.y / clip.w);
                maxY = std::max(maxY, clip.y / clip.w);
            }
        }
    }
    for (bool out : outside)
        if (out)
            return {};
    if (inFront < 4)
        return whole();
    // Columns run with clip space's x, rows against its y.
    auto pixels = [](double at, uint32_t size, bool high) {
        const double p = at * 0.5 * size;
        const double edge = high ? std::ceil(p) + kMoonMarginPixels : std::floor(p) - kMoonMarginPixels;
        return int32_t(std::clamp(edge, 0.0, double(size)));
    };
    return {pixels(minX + 1.0, width, false), pixels(1.0 - maxY, height, false), pixels(maxX + 1.0, width, true),
            pixels(1.0 - minY, height, true)};
}
