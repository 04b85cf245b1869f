#pragma once
#include "network/common/UDPPlayerUpdatePacket.h"
#include <glm/vec3.hpp>

class BaseCamera;
class Player;

// What the player's seat hands the running world each frame, as data: where
// the eye stands and looks, the placement grid the aim snaps to, the local
// player's body and what its next update carries.
struct SeatFrame {
    glm::dvec3 cameraPosition{0.0};
    glm::vec3 viewDirection{0.0f, 0.0f, -1.0f};
    glm::ivec3 placementGrid{1, 1, 1};
    // The game timer's seconds (remote players' reckoning, the ambience's
    // checks, the update's pace).
    double now = 0.0;
    // The local player's object, and whether it stands in the world (none:
    // the world runs without it).
    Player* player = nullptr;
    bool playerSpawned = false;
    // The seat's tool and mode want the block cursor drawn.
    bool terrainCursor = false;
    // The loading screen is past: remote bodies move and packets act on them.
    bool worldEntered = false;
    // The seat is the current state (a match end behind the menu only locks
    // the lobby).
    bool inFront = true;
    // What the next player update says of the local player; the session
    // fills in the own network id.
    Pallidor::Common::UDPPlayerUpdatePacket update;

    Player* body() const { return playerSpawned ? player : nullptr; }

    // What the local player's update says: the body's place, look, flags,
    // movement state, gear and the type ids of its inventory; without a
    // body the eye's place (its height above the feet taken off) and look.
    // The network id is the sender's to fill in.
    static Pallidor::Common::UDPPlayerUpdatePacket updateOf(Player* body, const BaseCamera& eye, double eyeHeight,
                                                            bool spectating);
};
