/*
 * Checks how an object with physics turns its definition text into a Bullet body and how its
 * position, rotation and scale behave around that body. The tests build an object from a small
 * text block, place it in the fixture's real Bullet world, then read back the object, its body,
 * the world's body count and the calls recorded by the fake terrain. Definition values have to be
 * parsed before placing, because placing is what builds the body from them.
 */
#include "PhysicsFixture.h"
#include "core/DataFile.h"
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

namespace {

// The model belongs to the fixture, so it outlives the objects the tests hold as locals, which
// only borrow it through a raw pointer.
class PhysicsObjects : public PhysicsFixture {
protected:
    // A 1 x 1 x 1 box standing on the origin: hull centre (0, 0.5, 0).
    std::unique_ptr<FakeModel> model{FakeModel::box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f})};

    // The text in body is pasted before the closing brace, so each key needs its own newline at
    // the end. The model is attached after parsing, and no body exists until a test places the
    // object.
    std::unique_ptr<GameObjectWithPhysics> make(const std::string& body = "") {
        auto object = std::make_unique<GameObjectWithPhysics>();
        object->services = &services;
        DataFile file;
        EXPECT_TRUE(file.loadFromString("Object\n{\n" + body + "}\n"));
        object->parseBlock(*file.root);
        object->model = model.get();
        return object;
    }
    // Fatal assertions need a function returning void, so the count of one child is checked with
    // EXPECT here.
    static const btCollisionShape* child(const GameObjectWithPhysics& o) {
        EXPECT_EQ(o.compound->getNumChildShapes(), 1);
        return o.compound->getChildShape(0);
    }
};

}  // namespace

TEST_F(PhysicsObjects, DefinitionKeys) {
    // The centre of mass is stored negated: <1, 2, 3> is read back as (-1, -2, -3).
    auto o = make("mass = 12.5\nfriction = 0.5\nactivePhysics = 0.9\ncenterOfMass = <1, 2, 3>\ngridSizeX = 2\n");
    EXPECT_EQ(o->mass, 12.5f);
    EXPECT_EQ(o->friction, 0.5f);
    EXPECT_FALSE(o->activePhysics);  // 0.9 truncates to 0
    EXPECT_EQ(o->getCenterOfMass(), glm::vec3(-1, -2, -3));
    EXPECT_EQ(o->gridSizeX, 2);  // the base's keys still reach the base
    auto d = make();
    EXPECT_EQ(d->mass, 100.0f);
    EXPECT_EQ(d->friction, 5.0f);
    // After truncation a non-zero number counts as on, so a negative one does too.
    EXPECT_TRUE(make("activePhysics = -1\n")->activePhysics);
}

TEST_F(PhysicsObjects, CentreOfMassOffsetFromTheHull) {
    // The parsed offset is -1 along y; plain placing works it out anew and ends at 0.5.
    auto normal = make("centerOfMass = <0, 1, 0>\n");
    normal->placeAt({0, 0, 0});
    EXPECT_NEAR(normal->getCenterOfMass().y, 0.5f, 1e-6);
    EXPECT_EQ(normal->getCenterOfMass().x, 0.0f);

    auto exact = make("centerOfMass = <0, 1, 0>\n");
    // With both flags set the parsed offset of -1 survives placing.
    exact->placeAt({4, 5, 6}, true, true);
    EXPECT_EQ(exact->getCenterOfMass(), glm::vec3(0, -1, 0));
    EXPECT_EQ(exact->getPosition(), glm::dvec3(4, 5, 6));
    btTransform start;
    // The body starts at y = 5 - (-1) = 6, while getPosition still reports the 5 that was asked
    // for.
    exact->motionState->getWorldTransform(start);
    EXPECT_EQ(start.getOrigin(), btVector3(4, 6, 6));  // start origin minus the offset
}

// A dynamic body collides with the convex hull and a static one with the triangle mesh, since
// Bullet's BVH triangle meshes are meant for bodies that don't move. Changing between the two
// therefore has to change the compound's child as well as the mass.
TEST_F(PhysicsObjects, DynamicOrStaticFromTheDefinition) {
    auto dynamic = make("mass = 30\nactivePhysics = 1\n");
    dynamic->placeAt({0, 10, 0});
    ASSERT_TRUE(dynamic->hasBody());
    EXPECT_TRUE(dynamic->activePhysics);
    EXPECT_NEAR(dynamic->rigidBody->getInvMass(), 1.0 / 30.0, 1e-12);
    EXPECT_EQ(child(*dynamic), dynamic->hull);
    EXPECT_EQ(dynamic->rigidBody->getFriction(), 5.0);
    // The user pointer is a void pointer, so it must hold exactly a GameObject pointer: casting
    // back from void adjusts nothing.
    EXPECT_EQ(dynamic->rigidBody->getUserPointer(), static_cast<GameObject*>(dynamic.get()));
    // A new object is in no cell: no removal may be announced for it.
    EXPECT_TRUE(terrain.calls.empty());

    // Without activePhysics the mass of 30 doesn't reach the body; an inverse mass of 0 is how
    // Bullet marks a body that can't be moved.
    auto still = make("mass = 30\n");
    still->placeAt({3, 0, 0});
    EXPECT_FALSE(still->activePhysics);
    EXPECT_EQ(still->rigidBody->getInvMass(), 0.0);
    EXPECT_TRUE(still->rigidBody->isStaticObject());
    EXPECT_EQ(child(*still), still->mesh);
    EXPECT_EQ(bodiesInWorld(), 2);
    glm::dvec3 low, high;
    ASSERT_TRUE(still->getBodyBounds(low, high));
    EXPECT_NEAR(low.x, 2.5, 0.1);  // the 1-unit box at x = 3, with the library's margin
    EXPECT_NEAR(high.x, 3.5, 0.1);
    // An object that was never placed has no body, so there are no bounds to give and the call
    // returns false.
    EXPECT_FALSE(make()->getBodyBounds(low, high));

    still->makeStatic();  // already static: nothing
    EXPECT_TRUE(terrain.calls.empty());
    // Turning dynamic swaps the mesh for the hull and announces one removal to the terrain. The
    // second call below must add no further removal, and the world still holds two bodies.
    still->makeDynamic();
    EXPECT_EQ(child(*still), still->hull);
    EXPECT_FALSE(still->rigidBody->isStaticObject());
    ASSERT_EQ(terrain.calls.size(), 1u);
    EXPECT_FALSE(terrain.calls[0].add);
    EXPECT_EQ(terrain.calls[0].object, still.get());
    EXPECT_TRUE(terrain.calls[0].announce);
    still->makeDynamic();
    EXPECT_EQ(terrain.calls.size(), 1u);
    EXPECT_EQ(bodiesInWorld(), 2);
}

TEST_F(PhysicsObjects, WithoutAHullOnlyPositioned) {
    auto noHull = make("centerOfMass = <0, 1, 0>\n");
    FakeModel plain;
    noHull->model = &plain;
    noHull->placeAt({2, 2, 2});
    EXPECT_FALSE(noHull->hasBody());
    EXPECT_EQ(noHull->getPosition(), glm::dvec3(2, 3, 2));  // point - o, o = (0, -1, 0)

    auto hand = make();
    hand->placeWithoutBody({1, 2, 3});
    EXPECT_FALSE(hand->hasBody());
    EXPECT_EQ(hand->getPosition(), glm::dvec3(1, 2, 3));
    // The half extents of 0.5 give a half diagonal of sqrt(3 * 0.25), so the sphere is known
    // without a body.
    EXPECT_FLOAT_EQ(hand->getBoundingSphere().w, std::sqrt(0.75f));
    EXPECT_EQ(bodiesInWorld(), 0);
}

TEST_F(PhysicsObjects, FallsInDoublePrecisionFarFromTheOrigin) {
    // Near 50000 neighbouring floats lie about 0.004 apart, so the 1e-9 tolerances hold only if
    // the position stays in double all the way.
    const glm::dvec3 start(50000.123456789, 100.0, 49999.987654321);
    auto o = make("activePhysics = 1\n");
    o->placeAt(start);
    EXPECT_NEAR(o->getPosition().x, start.x, 1e-9);
    for (int i = 0; i < 60; ++i)
        physics->getDynamicsWorld()->stepSimulation(1.0 / 60.0, 2, 1.0 / 60.0);
    glm::dvec3 p = o->getPosition();
    EXPECT_LT(p.y, start.y - 4.0);  // about half of 9.8 in a second
    EXPECT_GT(p.y, start.y - 6.0);
    EXPECT_NEAR(p.x, start.x, 1e-9);
    EXPECT_NEAR(p.z, start.z, 1e-9);
}

TEST_F(PhysicsObjects, MovingAndRotatingKeepThePosition) {
    auto o = make("centerOfMass = <0.25, 1, 0>\n");
    o->placeAt({10, 0, 10});
    EXPECT_NEAR(glm::distance(o->getPosition(), glm::dvec3(10, 0, 10)), 0.0, 1e-9);
    // Eight quarter turns make two full ones. The tolerance is wider than for a plain move because
    // the angle is a float and rounding adds up.
    for (int i = 0; i < 8; ++i)
        o->rotateBy({0, 1, 0}, float(M_PI / 2));
    EXPECT_NEAR(glm::distance(o->getPosition(), glm::dvec3(10, 0, 10)), 0.0, 1e-5);
    o->moveTo({-3, 4, 5});
    EXPECT_NEAR(glm::distance(o->getPosition(), glm::dvec3(-3, 4, 5)), 0.0, 1e-9);

    // The body holds the rotation with w negated (a quaternion and its
    // negation are one rotation, so compare up to sign).
    const double h = std::sqrt(0.5);
    o->setRotation(quatXYZW(0, float(h), 0, float(h)));
    o->syncBodyTransform();
    glm::dquat body = o->getBodyRotation();
    // The body should hold (0, h, 0, -h), which gives |0.5 + 0.5| = 1; without the negated w the
    // sum would be 0.
    EXPECT_NEAR(std::fabs(body.y * h - body.w * h), 1.0, 1e-6);
    glm::quat back = o->getRotation();
    EXPECT_NEAR(std::fabs(back.y * h + back.w * h), 1.0, 1e-6);
}

TEST_F(PhysicsObjects, RotateByAxisRules) {
    struct Case {
        glm::vec3 axis;
        glm::quat expected;
    } cases[] = {
        {{0, 0, 0}, quatXYZW(0, 0, 0, 1)},
        {{0, 2, 0}, quatXYZW(0, std::sin(0.5f), 0, std::cos(0.5f))},
        {{0, 1.0005f, 0}, quatXYZW(0, 1.0005f * std::sin(0.5f), 0, std::cos(0.5f))},  // near 1: kept
    };
    // A zero axis means no rotation, and an axis of length 2 is normalised. One of length 1.0005
    // is used as it is, so y becomes 1.0005 * sin(0.5). These objects have no services, model or
    // body, and rotateBy needs none.
    for (const Case& c : cases) {
        GameObjectWithPhysics o;
        o.rotateBy(c.axis, 1.0f);
        glm::quat q = o.getRotation();
        EXPECT_NEAR(q.x, c.expected.x, 1e-6);
        EXPECT_NEAR(q.y, c.expected.y, 1e-6);
        EXPECT_NEAR(q.w, c.expected.w, 1e-6);
    }
}

TEST_F(PhysicsObjects, SetPositionScaleCollisionAndCopy) {
    auto o = make();
    o->setPosition({1, 2, 3});
    // The flag makes the call relative: (1, 2, 3) + (1, 1, 1).
    o->setPosition({1, 1, 1}, true);
    EXPECT_EQ(o->getPosition(), glm::dvec3(2, 3, 4));

    o->scale(1.5f, false);
    // With true the factor multiplies the current scale, 1.5 * 2 = 3; with false it replaces it.
    o->scale(2.0f, true);
    EXPECT_FLOAT_EQ(o->getScale(), 3.0f);
    EXPECT_EQ(countLog(L"Scale set with a valid rigid body"), 0);
    EXPECT_FLOAT_EQ(o->getBoundingSphere().w, 3.0f * std::sqrt(0.75f));

    o->placeAt({0, 0, 0});
    EXPECT_EQ(o->hull->getLocalScaling(), btVector3(3, 3, 3));
    // Once a body exists a new scale is refused with a log line, so scaling has to come before
    // placing.
    o->scale(1.0f, false);
    EXPECT_EQ(countLog(L"ERROR! Scale set with a valid rigid body already!"), 1);
    EXPECT_EQ(o->hull->getLocalScaling(), btVector3(3, 3, 3));

    o->disableCollision();
    // 5 is Bullet's static flag (1) plus its no-contact-response flag (4).
    EXPECT_EQ(o->rigidBody->getCollisionFlags(), 5);
    o->enableCollision();
    EXPECT_EQ(o->rigidBody->getCollisionFlags(), 0);

    // The matrix is changed first so that the identity found in the copy proves a reset. A copy
    // keeps position and offset but starts at scale 1 with no body.
    o->worldMatrix[3][0] = 9.0f;
    GameObjectWithPhysics copy(*o);
    EXPECT_FALSE(copy.hasBody());
    EXPECT_EQ(copy.getWorldMatrix(), glm::mat4(1.0f));
    EXPECT_EQ(copy.getScale(), 1.0f);
    EXPECT_EQ(copy.getCenterOfMass(), o->getCenterOfMass());
    EXPECT_EQ(copy.getPosition(), o->getPosition());

    o->destroyRigidBody();
    EXPECT_FALSE(o->hasBody());
    EXPECT_EQ(o->compound, nullptr);
    EXPECT_EQ(bodiesInWorld(), 0);
    o->destroyRigidBody();  // nothing left to do

    auto placed = make();
    placed->placeAt({0, 0, 0});
    placed.reset();  // the destructor takes its body out of the world
    EXPECT_EQ(bodiesInWorld(), 0);
}
