/*
 * Steers the object held for placing. Once a frame update() picks a target from the aim or the
 * hold distance, snaps it if asked, turns the object by the change in yaw and moves it there.
 * Between frames the mouse and the keys change its rotation and scale directly, while the move
 * tool changes only the hold distance, which the next update() reads. That distance, the offset
 * and the last yaw belong to this class and outlive a change of object.
 */
#include "app/states/PlacementObject.h"
#include "render/BaseCamera.h"
#include "gameplay/PhysicsWorld.h"
#include "app/states/EditingTools.h"
#include "gameplay/PlaceableObject.h"
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

namespace {

constexpr float kDegrees = 0.017453292f;
const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

// The camera's horizontal right axis (fz, 0, -fx), normalised; none for a
// view straight up or down.
glm::vec3 horizontalRight(const glm::vec3& view) {
    // A view of (0, 0.6, 0.8) gives (0.8, 0, 0) and then (1, 0, 0). The zero length is caught
    // because dividing by it would yield NaN.
    glm::vec3 axis(view.z, 0.0f, -view.x);
    const float length = glm::length(axis);
    return length > 0.0f ? axis / length : glm::vec3(0.0f);
}

}  // namespace

void PlacementObject::update(GameObject* object, int32_t tool, const View& view) {
    if (!object || tool == EditingTools::eToolSelect || tool == EditingTools::eToolDelete)
        return;
    const glm::dvec3 offset(placementOffset);
    // A hit position of exactly zero, the View default, stands for nothing aimed at.
    const bool aimed = view.hitPosition != glm::dvec3(0.0);
    glm::dvec3 target;
    // With a hold distance of 15, a surface 10 away takes the object; one 20 away is ignored and
    // the object floats 15 along the view.
    if (!view.ignoreSurface && aimed && glm::distance(view.cameraPosition, view.hitPosition) <= holdDistance)
        target = view.hitPosition + offset;
    else
        target = view.cameraPosition + glm::dvec3(view.viewDirection) * double(holdDistance) + offset;
    if (view.snap) {
        // A target of (2.4, 5.4, -1.6) becomes (2, 5, -2). If the surface hit lies at 5.4, the
        // height goes back to 5.4, so rounding down does not sink the target below it.
        target = glm::dvec3(std::round(target.x), std::round(target.y), std::round(target.z));
        if (!view.ignoreSurface && view.hitPosition.y > target.y)
            target.y = view.hitPosition.y;
    }
    // Turns with the view: a growing yaw turns the view clockwise seen from
    // above, a positive turn about up is anticlockwise.
    if (yawKnown && view.yaw != lastYaw)
        object->rotateBy(kUp, -(view.yaw - lastYaw));
    // The first update only records the yaw; otherwise the object would turn by the whole yaw
    // measured from 0.
    lastYaw = view.yaw;
    yawKnown = true;
    moveObject(object, target);
    lastPlacementPosition = target;
}

bool PlacementObject::onMouseMove(GameObject* object, int32_t tool, float dx, float dy, bool rightButton, bool survival,
                                  const glm::vec3& view) {
    if (!object)
        return false;
    switch (tool) {
        case EditingTools::eToolRotate:
            if (rightButton) {
                object->rotateBy(kUp, -0.005f * dx);
            } else {
                // The view flattened to the ground and reversed. Looking straight up or down
                // leaves no such direction, so that turn is skipped.
                glm::vec3 forward(-view.x, 0.0f, -view.z);
                if (const float length = glm::length(forward); length > 0.0f)
                    object->rotateBy(forward / length, 0.005f * dx);
                const glm::vec3 right = horizontalRight(view);
                if (right != glm::vec3(0.0f))
                    object->rotateBy(right, 0.005f * dy);
            }
            return true;
        case EditingTools::eToolMove:
            if (!rightButton)
                return false;
            // A dy of 20 shortens the distance by 1. In survival the default 15 drops to the limit
            // of 6 on the first small motion.
            holdDistance =
                std::clamp(holdDistance - dy * 0.05f, kMinHoldDistance, survival ? kMaxHoldSurvival : kMaxHoldCreative);
            return true;
        case EditingTools::eToolScale: {
            float low = 1.0f, high = 1.0f;
            scaleRange(object, low, high);
            // std::clamp needs low not above high, hence the max for a definition with a reversed
            // range.
            object->scale(std::clamp(object->getScale() - dy * 0.005f, low, std::max(low, high)), false);
            return true;
        }
        default:
            return false;
    }
}

void PlacementObject::rotate(GameObject* object, Axis axis, float sign, float stepDegrees, const View& view) {
    if (!isActive(object))
        return;
    glm::vec3 around = kUp;
    if (axis == Axis::Pitch)
        around = horizontalRight(view.viewDirection);
    else if (axis == Axis::Roll)
        around = view.hitNormal;
    object->rotateBy(around, sign * stepDegrees * kDegrees);
}

void PlacementObject::resetRotation(GameObject* object) {
    if (!isActive(object))
        return;
    object->setRotation(quatXYZW(0.0f, 0.0f, 0.0f, 1.0f));
    // The height offset is kept; only the sideways parts are cleared.
    placementOffset.x = placementOffset.z = 0.0f;
}

void PlacementObject::stepScale(GameObject* object, int direction) {
    if (!object)
        return;
    float low = 1.0f, high = 1.0f;
    scaleRange(object, low, high);
    high = std::max(low, high);
    // In a range of 0.5 to 2.5 one step is 0.2, so 1.0 goes to 1.2 and 2.4 stops at 2.5.
    object->scale(std::clamp(object->getScale() + float(direction) * (high - low) * 0.1f, low, high), false);
}

void PlacementObject::show(GameObject* object, bool shown) {
    if (!object)
        return;
    // This flag is what isActive() reads, so a hidden object no longer answers rotate() and
    // resetRotation().
    object->placementActive = shown;
    object->shouldRender = shown;
    if (auto* placeable = dynamic_cast<PlaceableObject*>(object))
        placeable->setEffectsActive(shown);
}

bool PlacementObject::isActive(const GameObject* object) {
    return object && object->placementActive;
}

void PlacementObject::moveObject(GameObject* object, const glm::dvec3& point) {
    // Objects without a body have no move of their own.
    if (dynamic_cast<GameObjectWithPhysics*>(object))
        object->moveTo(point);
    else
        object->setPosition(point);
}

void PlacementObject::scaleRange(const GameObject* object, float& minScale, float& maxScale) {
    // Set first, so a null object or one that is not placeable keeps the range (1, 1).
    minScale = maxScale = 1.0f;
    if (const auto* placeable = dynamic_cast<const PlaceableObject*>(object)) {
        minScale = placeable->minScale;
        maxScale = placeable->maxScale;
    }
}

PlacementObject::View PlacementObject::viewOf(const BaseCamera& eye, const PhysicsWorld& aim, bool ignoreSurface,
                                              bool snap) {
    View view;
    view.cameraPosition = eye.position;
    view.viewDirection = eye.getViewDirection();
    view.yaw = eye.yaw;
    view.hitPosition = aim.hitPoint;
    view.hitNormal = aim.hitNormal;
    view.ignoreSurface = ignoreSurface;
    view.snap = snap;
    return view;
}
