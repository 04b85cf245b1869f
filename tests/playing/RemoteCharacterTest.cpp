/*
 * Feeds player updates through RemotePlayers, which has its factory build a character from an
 * object template, and checks the result in the object lists, the physics world and the fake
 * model. A template must be defined before an update can spawn anything; later updates for the
 * same id change the existing body until remove or clear takes it away. Frames step the clock,
 * then the physics, then the objects.
 */
#include "app/session/RemoteCharacter.h"
#include "app/session/RemoteCharacterFactory.h"
#include "app/session/RemotePlayers.h"
#include "gameplay/Character.h"
#include "gameplay/CharacterController.h"
#include "gameplay/ObjectFakes.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <cmath>

using Pallidor::Common::UDPPlayerUpdatePacket;

namespace {

// Two models, so the tests can tell a living player, shown as SeedModel, from a dead or spectating
// one, shown as WispModel.
const char* kSeedling = R"(Character
{
	Seedling Male
	{
		health = 100
		movementSpeed = 0.2
		Equipment Slots
		{
			Tool
		}
		Models
		{
			SeedModel
			{
				model = "Models/seed.fbx"
			}
			WispModel
			{
				model = "Models/wisp.fbx"
			}
		}
	}
}
)";

// Puts one animation state in the packet, so a test can overwrite index 0 without growing the
// list.
UDPPlayerUpdatePacket update(int32_t id, glm::dvec3 p, int32_t status = Character::eFlagAlive) {
    UDPPlayerUpdatePacket u;
    u.playerId = id;
    u.position = {p.x, p.y, p.z};
    u.stateFlags = status;
    u.animationState.push_back(uint8_t(Character::eStateStanding));
    return u;
}

// The other players' bodies made from the object templates, in a real
// physics world, with the model loader's fakes.
class RemoteCharacterTest : public ObjectFixture {
protected:
    // Gives the fake models an Idle clip, which the spawn test expects to find looping.
    RemoteCharacterTest() { models.clips = {{L"Idle", 1.0}}; }

    // Gives null for an unknown id as well as for a body of another type, so a test checks it
    // before using a character that might not exist.
    Character* character(int32_t id) {
        RemotePlayers::Entry* e = players.find(id);
        auto* body = e ? dynamic_cast<RemoteCharacter*>(e->character.get()) : nullptr;
        return body ? body->character() : nullptr;
    }
    FakeRiggedModel* rig(Character* c) { return dynamic_cast<FakeRiggedModel*>(c->model); }
    // A count of 60 is one simulated second.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock.step(1.0 / 60.0);
            physics->update(1.0 / 60.0, clock.timer.getTime(), aimInputs());
            objects->worldObjects().updateObjects();
        }
    }
    bool apply(const UDPPlayerUpdatePacket& u, double now) {
        // Player 4 alone has a name here; other ids get an empty string.
        return players.apply(u, now, [](int32_t id) { return id == 4 ? std::wstring(L"Bo") : std::wstring(); });
    }

    RemoteCharacterFactory factory{*objects};
    // Declared after the factory it is built from, so it is also destroyed before it.
    RemotePlayers players{factory};
};

TEST_F(RemoteCharacterTest, AFirstUpdateSpawnsACharacterThatTheUpdatesHoldUp) {
    define(kSeedling);
    UDPPlayerUpdatePacket first = update(4, {10.0, 20.0, 30.0});
    first.gear.torso = 2;
    ASSERT_TRUE(apply(first, 1.0));
    Character* c = character(4);
    ASSERT_NE(c, nullptr);
    // A spawned body has to be in the world list and no longer in the unplaced one.
    EXPECT_TRUE(objects->worldObjects().isListed(c));
    EXPECT_FALSE(objects->unplacedObjects().isListed(c));
    EXPECT_TRUE(players.find(4)->character->drawsModel());
    EXPECT_EQ(c->displayName, L"Bo");
    EXPECT_EQ(c->getFlags(), Character::eFlagAlive);
    EXPECT_EQ(c->currentModelName, L"SeedModel");
    EXPECT_EQ(rig(c)->played.back(), L"loop:Idle");
    EXPECT_TRUE(rig(c)->visibleParts.count(L"Geo_Torso_Onesie01"));
    // The new body has the identity rotation and so faces +z. That is not what a lookYaw of 0
    // gives, as the loop below expects -z for it.
    const glm::quat r = c->getRotation();
    EXPECT_FLOAT_EQ(r.w, 1.0f);
    EXPECT_FLOAT_EQ(r.y, 0.0f);

    // No gravity pulls it: a second of frames in the air leaves it where the
    // update put it.
    ASSERT_NE(c->getController(), nullptr);
    EXPECT_FLOAT_EQ(c->getController()->getGravity().length(), 0.0f);
    // Under ordinary gravity a second of falling would cost nearly 5 units of height, far beyond
    // the tolerance below.
    frames(60);
    const glm::dvec3 at = c->getPosition(true);
    EXPECT_NEAR(at.x, 10.0, 1e-4);
    EXPECT_NEAR(at.y, 20.0, 1e-4);
    EXPECT_NEAR(at.z, 30.0, 1e-4);

    // Later updates move and turn it and drive its animation state.
    for (const auto& [yaw, facing] : {std::pair{0.0f, glm::vec3(0, 0, -1)}, std::pair{1.5707964f, glm::vec3(1, 0, 0)},
                                      std::pair{3.1415927f, glm::vec3(0, 0, 1)}}) {
        SCOPED_TRACE(yaw);
        UDPPlayerUpdatePacket next = update(4, {11.0, 20.0, 30.0});
        next.lookYaw = yaw;
        next.moveDirection = {1.0, 0.0, 0.0};
        next.animationState[0] = uint8_t(Character::eStateRunning);
        ASSERT_TRUE(apply(next, 2.0));
        // The facing the animation and the drawing read: the inverse turn of +z.
        const glm::vec3 looks = glm::inverse(c->getRotation()) * glm::vec3(0, 0, 1);
        EXPECT_NEAR(looks.x, facing.x, 1e-5);
        EXPECT_NEAR(looks.z, facing.z, 1e-5);
    }
    EXPECT_NEAR(c->getPosition(true).x, 11.0, 1e-6);
    EXPECT_EQ(rig(c)->stateVariables[L"PlayerState"], Character::eStateRunning);
    EXPECT_EQ(c->motion, glm::vec3(1, 0, 0));

    // The server's own id shows its name.
    ASSERT_TRUE(apply(update(RemotePlayers::kServerId, {0.0, 5.0, 0.0}), 1.0));
    // The name lookup passed to apply returns nothing for this id, so the name does not come from
    // there.
    EXPECT_EQ(character(RemotePlayers::kServerId)->displayName, L"SERVER");
}

TEST_F(RemoteCharacterTest, DeadAndSpectatingPlayersAreWisps) {
    define(kSeedling);
    for (int32_t status : {RemotePlayers::kStatusDead, RemotePlayers::kStatusSpectating}) {
        SCOPED_TRACE(status);
        // The status doubles as the player id, so each round spawns a body of its own.
        ASSERT_TRUE(apply(update(status, {0.0, 5.0, 0.0}, status), 1.0));
        Character* c = character(status);
        EXPECT_EQ(c->isWisp, 1);
        EXPECT_EQ(c->currentModelName, L"WispModel");
    }
    // An alive player who dies turns into one with the update that says so.
    ASSERT_TRUE(apply(update(4, {0.0, 5.0, 0.0}), 1.0));
    EXPECT_EQ(character(4)->isWisp, 0);
    // Same id and no removal between, so the living character itself has to change its model.
    ASSERT_TRUE(apply(update(4, {0.0, 5.0, 0.0}, RemotePlayers::kStatusDead), 1.1));
    EXPECT_EQ(character(4)->currentModelName, L"WispModel");
}

TEST_F(RemoteCharacterTest, AMissingTemplateDropsTheUpdateAndTheNextTriesAgain) {
    EXPECT_FALSE(apply(update(4, {0.0, 5.0, 0.0}), 1.0));
    // A failed spawn leaves no player entry and no half-made object in either list.
    EXPECT_EQ(players.size(), 0u);
    EXPECT_EQ(objects->unplacedObjects().size(), 0u);
    EXPECT_EQ(objects->worldObjects().size(), 0u);

    define(kSeedling);
    // The same id succeeds once the template exists, so the earlier failure is not remembered.
    EXPECT_TRUE(apply(update(4, {0.0, 5.0, 0.0}), 1.1));
    EXPECT_NE(character(4), nullptr);
}

TEST_F(RemoteCharacterTest, LeavingTakesTheBodyOutOfTheWorld) {
    define(kSeedling);
    // Counts are compared with this start value, so bodies the fixture may already have placed do
    // not matter.
    const int before = bodiesInWorld();
    ASSERT_TRUE(apply(update(4, {0.0, 5.0, 0.0}), 1.0));
    ASSERT_TRUE(apply(update(5, {3.0, 5.0, 0.0}), 1.0));
    EXPECT_EQ(bodiesInWorld(), before + 2);
    EXPECT_EQ(objects->worldObjects().size(), 2u);

    players.remove(4);
    // One body and one listed object go with player 4, while player 5 keeps both.
    EXPECT_EQ(bodiesInWorld(), before + 1);
    EXPECT_EQ(objects->worldObjects().size(), 1u);
    frames(2);  // the physics world steps without the removed ghost
    players.clear();
    EXPECT_EQ(bodiesInWorld(), before);
    EXPECT_EQ(objects->worldObjects().size(), 0u);
    EXPECT_EQ(objects->unplacedObjects().size(), 0u);

    // The next update of a player who came back makes a new body.
    ASSERT_TRUE(apply(update(4, {0.0, 5.0, 0.0}), 2.0));
    EXPECT_EQ(objects->worldObjects().size(), 1u);
}

}  // namespace
