#pragma once
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

// Where on the target the parts of the sky dome that cost samples can show,
// found from the same matrices and constants the dome's shader gets and
// widened past its rounding: the rows that may look above the horizon (the
// stars) and the pixels whose direction may fall on the moon's square (its
// picture). Pixels count as the device's viewports and scissor rectangles
// do, row 0 at the top of clip space.
class SkyDomeRegions {
public:
    // Columns [x0, x1), rows [y0, y1).
    struct Box {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };

    // viewProjection: projection × view of a view without translation (the
    // dome's directions); the target width × height pixels.
    SkyDomeRegions(const glm::mat4& viewProjection, uint32_t width, uint32_t height);

    // The rows from the top down to the last that may look above the
    // horizon: every row from here on looks only at or below it.
    int32_t rowsAboveHorizon() const;
    // Covers every pixel whose direction d has d·toMoon > 0 and lies within
    // discWidth / 2 of the moon's axes (the shader's "moonSide" and
    // "moonUp" from toMoon); empty when the square lies outside the view,
    // the whole target when it is too large or reaches behind the camera.
    Box moonBox(const glm::vec3& toMoon, float discWidth) const;

    Box whole() const { return {0, 0, int32_t(width), int32_t(height)}; }

private:
    static Box unite(const Box& a, const Box& b);
    // The box of the square round toMoon with that side axis.
    Box squareBox(const glm::vec3& toMoon, const glm::vec3& side, float discWidth) const;

    glm::dmat4 viewProjection, inverse;
    uint32_t width, height;
};
