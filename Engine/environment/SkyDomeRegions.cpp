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
// Pixels added round the moon's box; the shader's axes turn to a fixed one
// beyond this height of the moon (0.99 in the shader).
constexpr int32_t kMoonMarginPixels = 2;
constexpr double kMoonAxisSwitch = 0.985;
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

SkyDomeRegions::Box SkyDomeRegions::moonBox(const glm::vec3& toMoonF, float discWidth) const {
    const glm::dvec3 toMoon(toMoonF);
    const double length = glm::length(toMoon);
    if (!(length > 1e-6) || !(std::fabs(toMoon.y) < kMoonAxisSwitch) || !std::isfinite(discWidth))
        return whole();
    // The shader's axes: moonSide of unit length, moonUp as long as toMoon;
    // with the moon's direction they make an orthogonal frame.
    const glm::dvec3 axis = toMoon / length;
    const glm::dvec3 side = glm::normalize(glm::cross(glm::dvec3(0, 1, 0), toMoon));
    const glm::dvec3 up = glm::cross(axis, side);
    // A unit direction in the square has |d·side| <= a and |d·up| <= b, so
    // its part along the axis is at least c: seen from the eye it lies in
    // the pyramid through these four rays.
    const double a = double(discWidth) * 0.5 * kMoonWidening + kMoonSlack;
    const double b = a / length;
    const double cc = 1.0 - a * a - b * b;
    if (cc < 0.25)
        return whole();
    const double c = std::sqrt(cc);
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    int inFront = 0;
    for (double sx : {-1.0, 1.0}) {
        for (double sy : {-1.0, 1.0}) {
            const glm::dvec3 ray = axis + side * (sx * a / c) + up * (sy * b / c);
            const glm::dvec4 clip = viewProjection * glm::dvec4(ray, 0.0);
            if (clip.w > 1e-9) {
                ++inFront;
                minX = std::min(minX, clip.x / clip.w);
                maxX = std::max(maxX, clip.x / clip.w);
                minY = std::min(minY, clip.y / clip.w);
                maxY = std::max(maxY, clip.y / clip.w);
            }
        }
    }
    if (inFront == 0)
        return {};  // all behind the camera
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
