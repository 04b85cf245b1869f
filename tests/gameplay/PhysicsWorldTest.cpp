#include "PhysicsFixture.h"
#include "core/Timer.h"
#include "gameplay/BulletDebugger.h"
#include "gameplay/GameObjectNoPhysics.h"
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <algorithm>
#include <vector>

namespace {

class Aiming : public PhysicsFixture {
protected:
    Aiming() {
        // Ground whose top face is y = 0, 60 units each way.
        addGround({0, -0.5, 0}, {60, 0.5, 60});
        playerObject.setPosition({100, 0, 100});  // far from where the tests aim
        player.player = &playerObject;
    }
    void aim(glm::dvec3 from, glm::vec3 direction) {
        camera.position = from;
        camera.direction = direction;
        physics->castAimRay(aimInputs());
    }
    std::unique_ptr<GameObjectWithPhysics> placedBox(glm::dvec3 at) {
        auto o = std::make_unique<GameObjectWithPhysics>();
        o->services = &services;
        o->model = boxModel.get();
        o->placeAt(at);
        return o;
    }

    GameObjectNoPhysics playerObject;
    std::unique_ptr<FakeModel> boxModel{FakeModel::box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f})};
};

}  // namespace

TEST_F(Aiming, FixedStepsOfASixtiethWithTwoSubstepsAtMost) {
    std::unique_ptr<FakeModel> model{FakeModel::box({0, 0, 0}, {0.5f, 0.5f, 0.5f})};
    GameObjectWithPhysics falling;
    falling.services = &services;
    falling.model = model.get();
    falling.activePhysics = true;
    falling.placeAt({0, 500, 0});

    physics->update(0.1, 0.0, aimInputs());
    EXPECT_EQ(physics->lastSubSteps, 2);  // the rest of the time is dropped
    physics->update(1.0 / 120.0, 0.0, aimInputs());
    EXPECT_EQ(physics->lastSubSteps, 0);
    physics->update(1.0 / 120.0, 0.0, aimInputs());
    EXPECT_EQ(physics->lastSubSteps, 1);

    // Through the Timer: its frame time times its time scale.
    int64_t ticks = 0;
    Timer timer([&] { return ticks; }, 1000);
    timer.start();
    globals->timer = &timer;
    ticks = 50;
    timer.tick();
    timer.timeScale = 0.0f;
    double y = falling.getPosition().y;
    physics->update(aimInputs());
    EXPECT_EQ(physics->lastSubSteps, 0);
    EXPECT_EQ(falling.getPosition().y, y);
    timer.timeScale = 1.0f;
    physics->update(aimInputs());
    EXPECT_EQ(physics->lastSubSteps, 2);
    EXPECT_LT(falling.getPosition().y, y);
    globals->timer = nullptr;
}

TEST_F(Aiming, RayLengthByGameMode) {
    addGround({0, 5, -7.5}, {5, 5, 0.5});  // a wall whose face is 7 ahead
    config.gameMode = 1;
    aim({0, 5, 0}, {0, 0, -1});
    EXPECT_FALSE(physics->hit);
    config.gameMode = 0;
    aim({0, 5, 0}, {0, 0, -1});
    ASSERT_TRUE(physics->hit);
    EXPECT_NEAR(physics->hitPoint.z, -7.0, 1e-6);
    EXPECT_NEAR(physics->hitDistanceSquared, 49.0f, 1e-3);
    EXPECT_EQ(physics->hitNormal, glm::vec3(0, 0, 1));
}

TEST_F(Aiming, OwnBodyAndHeldObjectAreSeenThrough) {
    btCollisionObject own;
    btSphereShape sphere(0.3);
    own.setCollisionShape(&sphere);
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(0, 3, 0));
    own.setWorldTransform(t);
    physics->addCollisionObject(&own, 1, -1);
    player.collisionObject = &own;
    auto held = placedBox({0, 1, 0});
    player.heldObject = held.get();

    aim({0, 3.5, 0}, {0, -1, 0});  // through both, onto the ground
    ASSERT_TRUE(physics->hit);
    EXPECT_EQ(physics->hitObject, nullptr);
    EXPECT_NEAR(physics->hitPoint.y, 0.0, 1e-6);

    // A ray whose only hits are the own body or the held object clears the
    // aiming state; the placement position keeps its value.
    for (double height : {3.0, 1.5}) {
        aim({1.2, 3.5, 0.3}, {0, -1, 0});
        ASSERT_TRUE(physics->hit);
        glm::dvec3 placement = physics->TruncatedPositionPlacement();
        aim({-2, height, 0}, {1, 0, 0});
        EXPECT_FALSE(physics->hit) << height;
        EXPECT_EQ(physics->TruncatedCubePosition(), glm::dvec3(0.0)) << height;
        EXPECT_EQ(physics->hitCell, glm::ivec3(0)) << height;
        EXPECT_EQ(physics->TruncatedPositionPlacement(), placement) << height;
    }
    physics->removeCollisionObject(&own);
}

TEST_F(Aiming, AimedObjectAndItsDeletion) {
    aim({0.5, 10, 0.5}, {0, -1, 0});
    glm::ivec3 cell = physics->hitCell;
    glm::dvec3 removal = physics->TruncatedCubePosition();
    auto box = placedBox({0.5, 2, 0.5});
    aim({0.5, 10, 0.5}, {0, -1, 0});
    ASSERT_TRUE(physics->hit);
    EXPECT_EQ(physics->hitObject, box.get());
    EXPECT_FALSE(physics->cursorShown);
    EXPECT_EQ(physics->hitCell, cell);  // terrain values keep what they were
    EXPECT_EQ(physics->TruncatedCubePosition(), removal);

    box.reset();  // deleting the aimed object lets the aiming state go
    EXPECT_EQ(physics->hitObject, nullptr);
    EXPECT_FALSE(physics->hit);
}

TEST_F(Aiming, BlockPositionsCellsAndVoxels) {
    struct Case {
        double x;
        int grid;
        double removalX, placementX;
        int cellX, voxelX;
    } cases[] = {
        {0.5, 1, 1, 1, 0, 1},     {-0.5, 1, 0, 0, 0, 0},  // a hit at -0.5 is in cell 0
        {-1.2, 1, -1, -1, 0, -1},                         // voxel x keeps the dividend's sign
        {33.3, 1, 33, 33, 1, 1},  {-40.3, 1, -40, -40, -1, -8}, {3.7, 2, 4, 4, 0, 4}, {2.2, 2, 2, 2, 0, 2},
    };
    for (const Case& c : cases) {
        playingState.grid = glm::ivec3(c.grid);
        aim({c.x, 10, 0.25}, {0, -1, 0});
        ASSERT_TRUE(physics->hit) << c.x;
        EXPECT_EQ(physics->TruncatedCubePosition().x, c.removalX) << c.x;
        EXPECT_EQ(physics->TruncatedPositionPlacement().x, c.placementX) << c.x;
        EXPECT_EQ(physics->hitCell.x, c.cellX) << c.x;
        EXPECT_EQ(physics->hitVoxel.x, c.voxelX) << c.x;
    }
    // Voxels are centred on whole numbers; on a face between two of them
    // the normal picks the one behind (removal) and in front (placement).
    playingState.grid = glm::ivec3(1);
    addGround({0, 5, -10}, {5, 5, 0.5});  // a wall facing +z at z = -9.5
    aim({0.25, 5.25, 0}, {0, 0, -1});
    EXPECT_EQ(physics->TruncatedCubePosition(), glm::dvec3(0, 5, -10));
    EXPECT_EQ(physics->TruncatedPositionPlacement(), glm::dvec3(0, 5, -9));
    EXPECT_EQ(physics->hitVoxel, glm::ivec3(0, 5, -10));
    EXPECT_EQ(physics->hitCell, glm::ivec3(0, 0, 0));

    // A surface between two voxels runs where their vertices lie, anywhere
    // from one to the other: the removal is the voxel behind it and the
    // placement the one in front, from floors and from ceilings alike.
    struct Surface {
        double y;
        float down;  // the ray's direction along y
        double removalY, placementY;
    } surfaces[] = {
        {20.83, -1, 20, 21}, {20.5, -1, 20, 21}, {20.1, -1, 20, 21}, {40.9, 1, 41, 40}, {40.2, 1, 41, 40},
    };
    double x = 70;  // each surface apart from the others
    for (const Surface& c : surfaces) {
        const bool floor = c.down < 0;
        x += 10;
        addGround({x, floor ? c.y - 0.5 : c.y + 0.5, 0}, {2, 0.5, 2});
        aim({x + 0.25, floor ? c.y + 3 : c.y - 3, 0.25}, {0, c.down, 0});
        ASSERT_TRUE(physics->hit) << c.y;
        EXPECT_NEAR(physics->hitPoint.y, c.y, 1e-6);
        EXPECT_EQ(physics->TruncatedCubePosition(), glm::dvec3(x, c.removalY, 0)) << c.y;
        EXPECT_EQ(physics->TruncatedPositionPlacement(), glm::dvec3(x, c.placementY, 0)) << c.y;
    }
}

TEST_F(Aiming, NoPlacementUnderThePlayersFeet) {
    playerObject.setPosition({0.5, 0, 0.5});
    aim({0.5, 1.6, 0.5}, {0, -1, 0});
    ASSERT_TRUE(physics->hit);
    EXPECT_FALSE(physics->placementValid);
    EXPECT_FALSE(physics->cursorShown);

    playerObject.setPosition({3.5, 0, 0.5});  // a block away
    aim({0.5, 1.6, 0.5}, {0, -1, 0});
    EXPECT_TRUE(physics->placementValid);
    EXPECT_TRUE(physics->cursorShown);
    playerObject.setPosition({2.2, 0, 0.5});  // its box reaches into the block
    aim({0.5, 1.6, 0.5}, {0, -1, 0});
    EXPECT_FALSE(physics->placementValid);

    // In creative mode a held placement object keeps the cursor as it was.
    playerObject.setPosition({30, 0, 30});
    auto held = placedBox({30, 30, 30});
    player.heldObject = held.get();
    physics->cursorShown = false;
    aim({0.5, 1.6, 0.5}, {0, -1, 0});
    EXPECT_TRUE(physics->placementValid);
    EXPECT_FALSE(physics->cursorShown);
    config.gameMode = 1;
    aim({0.5, 1.6, 0.5}, {0, -1, 0});
    EXPECT_TRUE(physics->cursorShown);
}

// With the player's own body the block is tested against the capsule as it
// stands (centred half its height above the feet) and the block where the
// cursor draws it (voxels centred on whole numbers).
TEST_F(Aiming, NoPlacementInsideThePlayersBody) {
    btCapsuleShape capsule(0.6, 2.0);
    btCollisionObject body;
    body.setCollisionShape(&capsule);
    player.collisionObject = &body;
    struct Case {
        double x, y;  // the body's centre
        bool valid;
        const char* why;
    } cases[] = {
        {2.2, 1.6, true, "beside the block"},
        {2.05, 1.6, false, "its side reaches in"},
        {0.0, 1.6, false, "its other side reaches in"},
        {1.0, 2.7, false, "the block would rise into its legs"},
        {1.0, -1.2, true, "the block clears its head"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(c.x, c.y, 0.5));
        body.setWorldTransform(t);
        playerObject.setPosition({c.x, c.y, 0.5});
        aim({0.5, 6, 0.5}, {0, -1, 0});  // the block at (1, 1, 1): 0.5 to 1.5 each way
        ASSERT_EQ(physics->TruncatedPositionPlacement(), glm::dvec3(1, 1, 1));
        EXPECT_EQ(physics->placementValid, c.valid);
    }
}

TEST_F(Aiming, CastAtMostSixtyTimesASecond) {
    camera.position = {0.5, 5, 0.5};
    camera.direction = {0, -1, 0};
    physics->update(0.0, 1.0, aimInputs());
    ASSERT_TRUE(physics->hit);
    camera.direction = {0, 1, 0};
    physics->update(0.0, 1.0 + 1.0 / 120.0, aimInputs());
    EXPECT_TRUE(physics->hit);  // not cast again yet
    physics->update(0.0, 1.0 + 1.0 / 60.0 + 1e-6, aimInputs());
    EXPECT_FALSE(physics->hit);
}

TEST_F(Aiming, CursorCube) {
    camera.position = {0.25, 10, 0.25};
    playingState.grid = glm::ivec3(2);
    aim({0.25, 10, 0.25}, {0, -1, 0});
    physics->drawCursorCube(cursor, cursorInputs(), nullptr);
    ASSERT_EQ(cursor.draws.size(), 1u);
    const CursorCubeParams& p = cursor.draws[0];
    glm::dvec3 expected = physics->TruncatedCubePosition() - camera.position - glm::dvec3(0.5);
    EXPECT_FLOAT_EQ(p.translation[3][0], float(expected.x));
    EXPECT_FLOAT_EQ(p.translation[3][1], float(expected.y));
    EXPECT_EQ(p.size, glm::vec3(2));
    EXPECT_EQ(p.color, glm::vec3(1));
    EXPECT_EQ(p.distance, physics->hitDistanceSquared);

    playingState.showCursor = false;
    physics->drawCursorCube(cursor, cursorInputs(), nullptr);
    playingState.showCursor = true;
    physics->cursorShown = false;
    physics->drawCursorCube(cursor, cursorInputs(), nullptr);
    EXPECT_EQ(cursor.draws.size(), 1u);
}

TEST_F(Aiming, DebugViewToggles) {
    BulletDebugger* debugger = physics->getDebugger();
    physics->toggleRoughVolumes(true);
    EXPECT_EQ(debugger->debugMode, 2);
    physics->toggleRoughVolumes(false);  // a release does nothing
    EXPECT_EQ(debugger->debugMode, 2);
    physics->toggleRoughVolumes(true);
    EXPECT_EQ(debugger->debugMode, 0);
    EXPECT_FALSE(physics->debugDrawing);

    physics->toggleFineVolumes(true);
    EXPECT_EQ(debugLines.maxLineDistance, 15.0f);
    EXPECT_TRUE(physics->debugDrawing);
    physics->update(0.0, 0.0, aimInputs());
    EXPECT_GT(debugLines.lines, 0);  // the ground's wireframe
    physics->toggleRoughVolumes(true);
    physics->toggleFineVolumes(true);
    EXPECT_EQ(debugLines.maxLineDistance, 0.0f);
    EXPECT_EQ(debugger->debugMode, 2);
    EXPECT_TRUE(physics->debugDrawing);
}

TEST_F(Aiming, DeletingTheWorldTakesItsBodiesDown) {
    auto box = placedBox({0, 3, 0});
    auto* loose = new btRigidBody(0, new btDefaultMotionState(), boxModel->hull.get());
    physics->addRigidBody(loose);
    // No longer published nor handed over: the body still leaves its own world.
    globals->physicsWorld = nullptr;
    services.physics = nullptr;
    physics.reset();
    EXPECT_FALSE(box->hasBody());  // the object no longer points at a deleted body
    box.reset();
}

TEST_F(Aiming, MovingBoxesAreCharactersAndDynamicBodiesSweptAhead) {
    // Not moving: the fixture's ground and a body flagged as a terrain cell.
    addGround({0, -20, 0}, {1, 1, 1})->setCollisionFlags(19);
    shapes.push_back(std::make_unique<btSphereShape>(0.5));
    btVector3 inertia(0, 0, 0);
    shapes.back()->calculateLocalInertia(1.0, inertia);
    btTransform at = btTransform::getIdentity();
    at.setOrigin(btVector3(10, 5, 0));
    auto* ball = new btRigidBody(1.0, new btDefaultMotionState(at), shapes.back().get(), inertia);
    ball->setLinearVelocity(btVector3(30, 0, -6));
    physics->addRigidBody(ball);
    shapes.push_back(std::make_unique<btCapsuleShape>(0.6, 2.0));
    btPairCachingGhostObject ghost;
    ghost.setCollisionShape(shapes.back().get());
    ghost.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CHARACTER_OBJECT);
    at.setOrigin(btVector3(0, 2, 20));
    ghost.setWorldTransform(at);
    physics->addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::StaticFilter);

    // A body at rest still counts: whatever wakes it must find ground.
    ball->setActivationState(ISLAND_SLEEPING);
    std::vector<RigidBodyHost::Box> boxes;
    physics->collectMovingBoxes(boxes);
    ASSERT_EQ(boxes.size(), 2u);
    std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.min[2] < b.min[2]; });
    // The ball's box runs on to where two steps of a sixtieth carry it.
    const double ballMin[3] = {9.5, 4.5, -0.7}, ballMax[3] = {11.5, 5.5, 0.5};
    const double ghostMin[3] = {-0.6, 0.4, 19.4}, ghostMax[3] = {0.6, 3.6, 20.6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(boxes[0].min[i], ballMin[i], 0.05) << i;
        EXPECT_NEAR(boxes[0].max[i], ballMax[i], 0.05) << i;
        EXPECT_NEAR(boxes[1].min[i], ghostMin[i], 0.05) << i;
        EXPECT_NEAR(boxes[1].max[i], ghostMax[i], 0.05) << i;
    }
    physics->removeCollisionObject(&ghost);
}
