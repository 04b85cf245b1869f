/*
 * Turns the local player's state into one update packet. Place, motion and look come from the body
 * or, without one, from the camera, while gear and inventory ids come from a body alone.
 */
#include "app/session/SeatFrame.h"
#include "app/session/RemotePlayers.h"
#include "gameplay/Player.h"
#include "render/BaseCamera.h"

using namespace Pallidor;

Common::UDPPlayerUpdatePacket SeatFrame::updateOf(Player* body, const BaseCamera& eye, double eyeHeight,
                                                  bool spectating) {
    Common::UDPPlayerUpdatePacket update;
    if (body) {
        // The body, wherever a free camera flies.
        const glm::dvec3 at = body->getPosition(true);
        update.position = {at.x, at.y, at.z};
        update.moveDirection = {body->motion.x, body->motion.y, body->motion.z};
        update.lookPitch = body->pitch;
        update.lookYaw = body->yaw;
    } else {
        // With y up, an eye at 11.75 and an eyeHeight of 1.75 is sent as 10.0.
        update.position = {eye.position.x, eye.position.y - eyeHeight, eye.position.z};
        update.moveDirection = {eye.velocity.x, eye.velocity.y, eye.velocity.z};
        update.lookPitch = eye.pitch;
        update.lookYaw = eye.yaw;
    }
    // Spectating wins over the body's own flags: getFlags replaces this value only for a body that
    // is not spectating.
    update.stateFlags = spectating ? RemotePlayers::kStatusSpectating : 0;
    uint8_t state = 0;
    if (body) {
        // Others draw this body from its flags, movement state and look.
        if (!spectating)
            update.stateFlags = body->getFlags();
        // Only the low byte travels: a playerState of 0x105 goes out as 5.
        state = uint8_t(body->playerState & 0xff);
        update.gear = body->gearState;
        // The killer's client drops these where this body dies.
        std::vector<int32_t> ids;
        body->collectInventoryIds(ids);
        update.inventoryIds.assign(ids.begin(), ids.end());
    }
    // One state is appended with or without a body, 0 standing for none.
    update.animationState.push_back(state);
    return update;
}
