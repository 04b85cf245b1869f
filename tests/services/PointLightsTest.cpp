// Objects' lights through the adapter into the renderer's real LightManager
// (its lists need no device).
#include "app/session/LightManagerPointLights.h"
#include "gameplay/ObjectFakes.h"
#include "gameplay/PlaceableObject.h"
#include "render/LightManager.h"
#include "render/PointLight.h"
#include <gtest/gtest.h>

namespace {

// The foreign light enters the manager before the adapter exists. It is the control: neither
// removeLight nor the adapter's end may touch a light the adapter did not create.
TEST(PointLights, HandlesWriteTheManagersLightsAndGoBackOnce) {
    LightManager manager;
    PointLight* foreign = manager.addPointLight();
    {
        LightManagerPointLights lights(manager);
        IPointLight* a = lights.addPointLight({1, 2, 3}, 6.0f, {1.0f, 0.5f, 0.25f});
        IPointLight* b = lights.addPointLight({0, 0, 0}, 2.0f, {1, 1, 1});
        ASSERT_EQ(manager.getPointLights().size(), 3u);
        // la is kept across the setters below, so reading new values through it shows that a
        // handle writes into the manager's own light and does not replace it.
        const PointLight* la = lights.lightOf(a);
        ASSERT_NE(la, nullptr);
        EXPECT_EQ(la->position, glm::dvec3(1, 2, 3));
        EXPECT_EQ(la->radius, 6.0f);
        EXPECT_EQ(la->color, glm::vec3(1.0f, 0.5f, 0.25f));
        EXPECT_EQ(la->intensity, 1.0f);

        a->setPosition({10, 20, 30});
        a->setRadius(3.0f);
        a->setColor({0, 1, 0});
        EXPECT_EQ(la->position, glm::dvec3(10, 20, 30));
        EXPECT_EQ(la->radius, 3.0f);
        EXPECT_EQ(la->color, glm::vec3(0, 1, 0));

        lights.removeLight(a);
        EXPECT_EQ(manager.getPointLights().size(), 2u);
        // Given back twice, or never ours: nothing is deleted again.
        lights.removeLight(a);
        lights.removeLight(nullptr);
        EXPECT_EQ(manager.getPointLights().size(), 2u);
        // b is left held on purpose, so that the end of this scope has a light to give back while
        // the manager is still alive.
        EXPECT_EQ(lights.heldCount(), 1u);
        EXPECT_NE(lights.lightOf(b), nullptr);
    }
    // The adapter's end gives back what objects still held, and only that.
    ASSERT_EQ(manager.getPointLights().size(), 1u);
    EXPECT_EQ(manager.getPointLights()[0], foreign);
}

class TorchLight : public ObjectFixture {
protected:
    TorchLight() {
        services.lights = &real;
        define(R"(PlaceableObject
{
	Torch
	{
		model = "torch.obj"
		emitsLight = 1
		lightFlickers = 1
		lightRadius = 6
		lightColor = <1, 0.5, 0.25>
		lightOffset = <0, 1, 0>
	}
})");
    }
    // Declared before the adapter, which is built on it: members are destroyed in reverse order,
    // so the adapter can still reach the manager when it gives its lights back.
    LightManager manager;
    LightManagerPointLights real{manager};
};

TEST_F(TorchLight, APlacedTorchLightsFlickersAndTakesItsLightAlong) {
    auto* torch = make<PlaceableObject>(L"Torch");
    ASSERT_NE(torch, nullptr);
    torch->placeAt(glm::dvec3(4, 10, 0), true);
    ASSERT_EQ(manager.getPointLights().size(), 1u);
    const PointLight* light = manager.getPointLights()[0];
    EXPECT_EQ(light->radius, 6.0f);
    EXPECT_NEAR(light->position.y, 11.0, 1e-6) << "one unit above the torch";

    torch->setPosition(glm::dvec3(40, 10, 0), false);
    EXPECT_NEAR(light->position.x, 40.0, 1e-6);
    EXPECT_NEAR(light->position.y, 11.0, 1e-6);

    // The colours are compared exactly, so they are built as 8-bit values divided by 255 in float.
    // The loop steps the clock by 0.2 up to 8.0 with one update per step, and the flags only
    // accumulate: each colour has to show at least once, in either order.
    const glm::vec3 warm = glm::vec3(218, 152, 100) / 255.0f, dim = glm::vec3(200, 141, 93) / 255.0f;
    bool sawWarm = false, sawDim = false;
    for (int i = 1; i <= 40; ++i) {
        clock.set(0.2 * i);
        torch->update();
        sawWarm |= light->color == warm;
        sawDim |= light->color == dim;
    }
    EXPECT_TRUE(sawWarm && sawDim) << "the flicker drives the manager's light";

    torch->destroyRigidBody(true);
    EXPECT_TRUE(manager.getPointLights().empty()) << "taken out of the world, the light goes";
    // Placing the torch again has to make a new light. The old pointer is not read from here on;
    // the manager's list is asked instead.
    torch->placeAt(glm::dvec3(4, 10, 0), true);
    EXPECT_EQ(manager.getPointLights().size(), 1u);
    ASSERT_TRUE(objects->unplacedObjects().isListed(torch));
    objects->unplacedObjects().removeGameObject(torch, true);
    EXPECT_TRUE(manager.getPointLights().empty()) << "deleted, the light goes";
    // The adapter's own record has to be empty too, not just the manager's list.
    EXPECT_EQ(real.heldCount(), 0u);
}

}  // namespace
