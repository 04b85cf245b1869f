#pragma once

// Three doubles in world units: the value class scripts build and combine.
struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
