/*
 * Turns the held movement keys and a time step into a camera displacement, then corrects the eye
 * height from the ground.
 */
#include "app/states/WalkCamera.h"
#include "render/BaseCamera.h"
#include <cmath>

bool WalkCamera::isMoving() const {
    for (bool k : keys)
        if (k)
            return true;
    return false;
}

void WalkCamera::step(BaseCamera& camera, double dt, const Ground& ground) const {
    // Written as a negation so that NaN is refused too.
    if (!(dt > 0.0) || !std::isfinite(dt))
        return;
    const double fx = std::sin(double(camera.yaw)), fz = -std::cos(double(camera.yaw));
    double mx = 0.0, mz = 0.0, my = 0.0;
    if (keys[Forward]) {
        mx += fx;
        mz += fz;
    }
    if (keys[Backward]) {
        mx -= fx;
        mz -= fz;
    }
    // Right of the view is (-fz, fx).
    if (keys[Right]) {
        mx -= fz;
        mz += fx;
    }
    if (keys[Left]) {
        mx += fz;
        mz -= fx;
    }
    if (keys[Up])
        my += 1.0;
    if (keys[Down])
        my -= 1.0;
    const double length = std::sqrt(mx * mx + mz * mz);
    // Normalising keeps diagonals at walking pace: at yaw 0, Forward and Right give (1, -1),
    // length 1.41. Opposite keys cancel to 0 and skip the division.
    if (length > 0.0) {
        camera.position.x += mx / length * speed * dt;
        camera.position.z += mz / length * speed * dt;
    }
    camera.position.y += my * speed * dt;
    if (ground) {
        const double floor = ground(camera.position.x, camera.position.z) + kEyeHeight;
        // Without vertical input the eye follows the ground down as well as up.
        if (std::isfinite(floor) && (camera.position.y < floor || my == 0.0))
            camera.position.y = floor;
    }
}
