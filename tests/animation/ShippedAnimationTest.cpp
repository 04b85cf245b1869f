// The shipped people and hands through the real model loader and blend
// trees: the clips the game asks for play where it asks for them.
#include "gameplay/ObjectFakes.h"
#include "app/session/RemoteCharacter.h"
#include "core/ContentManager.h"
#include "core/StringUtils.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/FirstPersonHands.h"
#include "gameplay/PlaceableObject.h"
#include "gameplay/Player.h"
#include "models/Animation.h"
#include "models/AnimationClock.h"
#include "models/BlendLeaf.h"
#include "models/BlendSlot.h"
#include "models/BlendTree.h"
#include "models/BlendWeights.h"
#include "models/ModelLoader.h"
#include "models/MorphModel.h"
#include "models/SkeletonData.h"
#include "network/common/GenericPacket.h"
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// A narrow path, because the definition files are opened with a narrow name; the fixture widens it
// for the config.
const std::string kAssets = std::string(VORRICK_SOURCE_DIR) + "/Assets";

// Puts the real model loader behind the services that the fake game objects use, so every object
// made in these tests carries the shipped rig, tree and clips. The definitions come from the same
// folder as the models they name.
class ShippedAnimationTest : public ObjectFixture {
protected:
    // Sets the asset folders and the loader before any definition is read. The address of the
    // loader may be taken here because the members are already built when the constructor body
    // runs.
    ShippedAnimationTest() {
        config.fallbackDirectory = toWide(kAssets);
        config.workingDirectory = config.fallbackDirectory;
        services.models = &loader;
        for (const char* file :
             {"Characters/People/people.txt", "Characters/People/player.txt", "Characters/Wildlife/wildlife.txt",
              "FirstPersonHands/Default/hands.txt",
              "PlaceableObjects/Nature/nature.txt", "EquipableObjects/Basic/basic_tools.txt"}) {
            // A file that cannot be opened reads as an empty text and gives no error at this
            // point.
            std::ifstream in(kAssets + "/Data/GameObjects/" + file);
            define(std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    // The objects belong to the base fixture and would outlive the loader and content declared
    // below, since derived members are destroyed first. Dropping them here lets them go while
    // their models' loader still exists.
    ~ShippedAnimationTest() override { objects.reset(); }

    // Moves only the shared animation clock. Nothing is posed until the test calls update on the
    // object itself, so each loop pairs the two.
    void frame(double dt = 1.0 / 60.0) { clock.step(dt); }

    // Declared ahead of the loader, which keeps a pointer to it: members are destroyed in reverse
    // order, so the loader goes first.
    ContentManager content;
    ModelLoader loader{&content};
};

// The clip that poses most of a bone now, through the whole tree.
std::wstring dominantClip(IAnimatedObjectModel* rig, const char* bone) {
    // The cast of a null rig is null too, so a missing rig also ends in the "(no tree)" answer and
    // shows up readably in a failed comparison.
    auto* model = dynamic_cast<AnimatedModel*>(rig);
    if (!model || !model->getTree() || !model->getTree()->root)
        return L"(no tree)";
    const SkeletonData* skeleton = model->getTree()->skeleton;
    int32_t index = skeleton->findBone(bone);
    if (index < 0)
        return L"(no bone)";
    // The walk starts at the root with full weight 1 for this one bone, and the nodes below leave
    // their shares in the entries, one weight per bone.
    BlendWeights weights(size_t(skeleton->boneCount));
    model->getTree()->root->collectWeights(AnimationClock::now(), weights, size_t(index), 1.0f);
    std::wstring best;
    float most = 0.0f;
    // Keeps the largest share. The test is strict, so of two equal shares the first stays, and an
    // entry of weight zero is never picked; if nothing poses the bone the name stays empty.
    for (const auto& e : weights.entries) {
        float w = e.bones[size_t(index)];
        if (w <= most)
            continue;
        most = w;
        // The kind number decides the cast: 2 is a leaf with a clip name of its own, 1 is a slot,
        // which answers with the clip now playing in it.
        if (e.node->getKind() == 2)
            best = static_cast<BlendLeaf*>(e.node)->animationName;
        else if (e.node->getKind() == 1)
            best = static_cast<BlendSlot*>(e.node)->animation->getName();
    }
    return best;
}

// A misspelt node or clip name only logs: the definitions load without a word.
TEST_F(ShippedAnimationTest, TreesAndClipsLoadWithoutComplaint) {
    // The player, the hands and the animals are all made before the log is counted, so a complaint
    // from any of their trees is caught.
    auto* player = make<Player>(L"Player Seedling Male");
    ASSERT_NE(player, nullptr);
    player->createHands();
    ASSERT_NE(player->firstPersonHands, nullptr);
    ASSERT_NE(make<Character>(L"Seedling Male"), nullptr);
    ASSERT_NE(make<Character>(L"Marsh Hare"), nullptr);
    ASSERT_NE(make<Character>(L"Ridge Stag"), nullptr);
    for (const wchar_t* complaint : {L"BlendNode", L"BlendTree", L"BlendBy", L"BlendState", L"has no animation named",
                                     L"cannot find file", L"blend tree cannot be copied"})
        EXPECT_EQ(countLog(complaint), 0) << toNarrow(complaint);
}

TEST_F(ShippedAnimationTest, AnAxeSwungAtATreeFellsItThroughTheHandsSlot) {
    config.gameMode = 1;
    auto* player = make<Player>(L"Player Seedling Male");
    ASSERT_NE(player, nullptr);
    player->firstPersonCamera = &camera;
    player->createHands();
    ASSERT_NE(player->firstPersonHands, nullptr);
    IAnimatedObjectModel* hands = player->firstPersonHands->getRig();
    ASSERT_NE(hands, nullptr);
    ASSERT_TRUE(hands->hasSlot(Player::kHandsSlot));
    // The hit falls at a fixed time within the clip, so a clip no longer than that would end
    // before its hit could land.
    for (const wchar_t* clip : {L"Idle", L"ItemHSwing", L"ItemVSwing", L"Place", L"Pickup"})
        EXPECT_GT(hands->getClipLength(clip), Player::kSwingHitTime) << toNarrow(clip);
    player->setCamera(&camera);
    auto* axe = make<EquipableObject>(L"Axe");
    ASSERT_NE(axe, nullptr);
    player->attachHeldItem(axe);
    ASSERT_EQ(player->heldItem, axe);

    auto* tree = make<PlaceableObject>(L"Oak Tree");
    ASSERT_NE(tree, nullptr);
    objects->addToWorld(tree, false, false);
    // The fake physics reports the oak as whatever the swing strikes. The loop below takes this
    // pointer turning null as the sign that the tree has been felled.
    physics->hitObject = tree;
    physics->hit = true;
    playing.toolAffects = true;

    player->swingEquippedItem();  // a tool swings vertically
    // One swing plays in two rigs: the hands seen in first person and the upper torso of the body.
    EXPECT_EQ(hands->getSlotClip(Player::kHandsSlot), L"ItemVSwing");
    EXPECT_EQ(player->getAnimatedModel()->getSlotClip(Character::kUpperTorsoSlot), L"ItemVSwing");
    // The hit lands at its moment in the clip, not when the swing starts.
    double swung = 0.0;
    // The one-second limit makes a swing that never lands fail the checks below rather than loop
    // for ever.
    while (physics->hitObject && swung < 1.0) {
        frame();
        swung += 1.0 / 60.0;
        player->updateAnimationState();
        player->firstPersonHands->update();
    }
    EXPECT_EQ(physics->hitObject, nullptr);
    EXPECT_EQ(playing.dropsSpawned, 1);
    // Not early, and late by less than 0.05 s, which is three frames of 1/60 s. Time moves in
    // whole frames, so the hit can only be seen at the first frame end past its moment.
    EXPECT_GE(swung, Player::kSwingHitTime);
    EXPECT_LT(swung, Player::kSwingHitTime + 0.05);
    EXPECT_EQ(dominantClip(hands, "ForearmR"), L"ItemVSwing");

    // The clip plays out and the hands go back to their idle.
    for (int i = 0; i < 60; ++i) {
        frame();
        player->updateAnimationState();
        player->firstPersonHands->update();
    }
    // An empty name means that the slot plays nothing; the idle below then comes from the tree
    // itself.
    EXPECT_EQ(hands->getSlotClip(Player::kHandsSlot), L"");
    EXPECT_EQ(dominantClip(hands, "ForearmR"), L"Idle");
}

TEST_F(ShippedAnimationTest, TheSeedlingWalksAndRunsByDirectionAndRestsIdle) {
    auto* body = make<Character>(L"Seedling Male");
    ASSERT_NE(body, nullptr);
    body->spawn({0, 40, 0});
    IAnimatedObjectModel* rig = body->getAnimatedModel();
    ASSERT_NE(rig, nullptr);
    for (const wchar_t* slot : {Character::kUpperTorsoSlot, Character::kFullBodySlot, Character::kRightArmSlot})
        EXPECT_TRUE(rig->hasSlot(slot)) << toNarrow(slot);

    // Directions in the body's frame: x to its left, z ahead.
    struct Case {
        glm::vec3 move;
        int state;
        // The clip expected on the left leg. The diagonal case has equal parts left and ahead and
        // must settle on the forward walk, not the sideways one.
        const wchar_t* clip;
    } cases[] = {
        {{0, 0, 1}, Character::eStateSneakingFast, L"WalkForward"},  // the player's default walk
        {{0, 0, 0}, Character::eStateStanding, L"Idle"},
        {{0, 0, -1}, Character::eStateWalking, L"WalkBackward"},
        {{1, 0, 0}, Character::eStateWalking, L"WalkLeft"},
        {{-1, 0, 0}, Character::eStateWalking, L"WalkRight"},
        {{0.7071f, 0, 0.7071f}, Character::eStateWalking, L"WalkForward"},
        {{0, 0, 1}, Character::eStateRunning, L"RunForward"},
        {{0, 0, 0}, Character::eStateCrouching, L"Idle"},
    };
    // Any angle but zero would do: it keeps the body's axes apart from the world's, so a mix-up of
    // the two picks the wrong clip. Ahead, (0, 0, 1), becomes about (0.56, 0, -0.83) in the world.
    const float yaw = 0.6f;
    // The character's own turn toward its yaw.
    const glm::quat turn = quatXYZW(0.0f, std::cos(yaw * 0.5f), 0.0f, -std::sin(yaw * 0.5f));
    for (const Case& c : cases) {
        body->yaw = yaw;
        body->playerState = c.state;
        // One body runs through all the cases, so each starts in the clip of the one before. The
        // 1.5 seconds give the blend time to pass over.
        for (int i = 0; i < 90; ++i) {
            frame();
            body->setRotation(turn);
            body->motion = glm::inverse(turn) * c.move;  // the frame's axes in the world
            body->update();
        }
        EXPECT_EQ(dominantClip(rig, "LegL"), c.clip) << toNarrow(c.clip) << " " << c.state;
    }

    // An action on the upper torso leaves the legs walking.
    body->playerState = Character::eStateWalking;
    // The last case left the body crouching in its idle, so a second of walking comes first to put
    // the legs in the forward walk.
    for (int i = 0; i < 60; ++i) {
        frame();
        body->motion = glm::inverse(turn) * glm::vec3(0, 0, 1);
        body->update();
    }
    Pallidor::Common::GenericPacket action;
    action.text = L"ItemHSwing";
    body->playAction(action);
    // One long step takes the clip past its start, where it may still be blending in, but not to
    // its end.
    frame(0.2);
    body->update();
    EXPECT_EQ(dominantClip(rig, "ArmR"), L"ItemHSwing");
    EXPECT_EQ(dominantClip(rig, "LegL"), L"WalkForward");

    // Death takes the whole body, and when it has played the wisp comes.
    action.text = L"Death";
    body->playAction(action);
    // Half a second in, the clip must hold even the legs, which the torso action left alone, and
    // must not have finished yet.
    frame(0.5);
    body->update();
    EXPECT_EQ(dominantClip(rig, "LegL"), L"Death");
    EXPECT_FALSE(body->isWisp);
    // With the half second already played, this gives the clip about 1.5 seconds in all to end.
    for (int i = 0; i < 60 && !body->isWisp; ++i) {
        frame();
        body->update();
    }
    EXPECT_TRUE(body->isWisp);
}

// The animals rest idle, walk whichever way they move and run in the
// running state; standing still they idle in any state.
TEST_F(ShippedAnimationTest, TheAnimalsRestWalkAndRun) {
    for (const wchar_t* name : {L"Marsh Hare", L"Ridge Stag"}) {
        auto* animal = make<Character>(name);
        ASSERT_NE(animal, nullptr);
        animal->spawn({0, 40, 0});
        IAnimatedObjectModel* rig = animal->getAnimatedModel();
        ASSERT_NE(rig, nullptr);
        struct Case {
            glm::vec3 move;
            int state;
            const wchar_t* clip;
        } cases[] = {
            {{0, 0, 0}, Character::eStateStanding, L"Idle"}, {{0, 0, 1}, Character::eStateWalking, L"Walk"},
            {{1, 0, 0}, Character::eStateWalking, L"Walk"},  {{0, 0, -1}, Character::eStateWalking, L"Walk"},
            {{0, 0, 1}, Character::eStateRunning, L"Run"},   {{0, 0, 0}, Character::eStateRunning, L"Idle"},
        };
        for (const Case& c : cases) {
            animal->playerState = c.state;
            for (int i = 0; i < 90; ++i) {
                frame();
                // No turn is applied here, unlike with the people: the animals have one walk for
                // every direction, so the frame of the motion does not matter.
                animal->motion = c.move;
                animal->update();
            }
            EXPECT_EQ(dominantClip(rig, "LegFL"), c.clip) << toNarrow(name) << " " << toNarrow(c.clip) << " " << c.state;
        }
    }
}

// Another player's body turned by its updates: walking where it looks it
// walks forward at any yaw, turned as the local body would be.
TEST_F(ShippedAnimationTest, ARemotePlayerWalkingWhereItLooksWalksForward) {
    auto* body = make<Character>(L"Seedling Male");
    ASSERT_NE(body, nullptr);
    body->spawn({0, 40, 0});
    RemoteCharacter remote(*objects, *body);
    remote.setPlayerState(uint8_t(Character::eStateWalking));
    for (float degrees : {0.0f, 90.0f, -90.0f, 150.0f}) {
        const float yaw = glm::radians(degrees);
        // Yaw 0 looks along negative z and 90 degrees along positive x: sin 90 = 1 and cos 90 = 0
        // give (1, 0, 0).
        const glm::vec3 look(std::sin(yaw), 0.0f, -std::cos(yaw));
        for (int i = 0; i < 90; ++i) {
            frame();
            remote.setYaw(yaw);
            remote.setMotion({look.x, 0.0, look.z});
            body->update();
        }
        // The body's rotation takes world to body, so its inverse turns the body's own "ahead",
        // positive z, into a world direction.
        const glm::vec3 facing = glm::inverse(body->getRotation()) * glm::vec3(0, 0, 1);
        EXPECT_NEAR(glm::distance(facing, look), 0.0f, 1e-4f) << degrees;
        // A quaternion and its negative are the same rotation, so a dot product of -1 counts as a
        // match as well as 1.
        EXPECT_NEAR(glm::abs(glm::dot(body->getRotation(), Character::bodyRotationFor(yaw))), 1.0f, 1e-5f) << degrees;
        EXPECT_EQ(dominantClip(body->getAnimatedModel(), "LegL"), L"WalkForward") << degrees;
    }
}

}  // namespace
