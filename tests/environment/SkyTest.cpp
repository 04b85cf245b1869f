#include "environment/Sky.h"

#include <gtest/gtest.h>

#include <fstream>

#include "environment/ISkySurroundings.h"
#include "environment/WorldTimer.h"
#include "render/DirectionalLight.h"
#include "render/Renderer.h"
#include "render/ShadowRenderer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// The data holds deliberate irregularities: Normal sets hardSunSize in two blocks and appears a
// second time as a state, and Flat has its values directly in the state instead of in a nested
// block.
const char* kSkyData =
    "Sky\n{\n"
    "SkyStates\n{\n"
    "\tNormal\n\t{\n"
    "\t\tColors\n\t\t{\n"
    "\t\t\tdayHorizonColor = <255, 0, 0>\n\t\t\tnightHorizonColor = <0, 0, 255>\n"
    "\t\t\tdayAmbientLight = <255, 255, 255>\n\t\t\tnightAmbientLight = <0, 0, 51>\n"
    "\t\t}\n"
    "\t\tValues\n\t\t{\n"
    "\t\t\tdayAmbientLightIntensity = 0.4\n\t\t\tnightAmbientLightIntensity = 0.1\n"
    "\t\t\tdayShadowIntensity = 1\n\t\t\tnightShadowIntensity = 0.5\n\t\t\thardSunSize = 10\n"
    "\t\t}\n"
    "\t\tLater\n\t\t{\n\t\t\thardSunSize = 20\n\t\t}\n"
    "\t}\n"
    "\tFlat\n\t{\n\t\tdayShadowIntensity = 1\n\t\tdaySkyColor = <255, 255, 255>\n\t}\n"
    "\tOther\n\t{\n\t\tA\n\t\t{\n\t\t\tdayShadowIntensity = 0.2\n\t\t\thardSunSize = 30\n\t\t}\n\t}\n"
    "\tNormal\n\t{\n\t\tA\n\t\t{\n\t\t\thardSunSize = 99\n\t\t}\n\t}\n"
    "}\n"
    "StartingState\n{\n\tNormal\n}\n"
    "}\n";

// Gives the same answer for every position, so a test changes depth through the camera height
// alone.
struct FixedSurroundings : ISkySurroundings {
    SkySurroundings value;
    SkySurroundings at(const glm::dvec3&) const override { return value; }
};

class SkyTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.path / "skydata.txt";
        std::ofstream(path) << kSkyData;
    }
    // Without a text the file from SetUp is used; with one, opening the stream truncates that file
    // and replaces it.
    void start(const char* text = nullptr) {
        if (text)
            std::ofstream(path) << text;
        sky.setClock(&clock);
        sky.initialize(path.wstring());
    }
    // Sets the time and runs one update with a zero time step, so results depend on the clock and
    // height, not on earlier calls.
    void at(float clockValue, double y = 100.0) {
        clock.setTime(clockValue);
        sky.updateLighting({0.0, y, 0.0}, 0.0f);
    }

    LogCapture logs;
    TempFolder folder;
    std::filesystem::path path;
    Renderer renderer;
    // Holds on to the renderer, which is therefore declared before it and destroyed after it.
    Sky sky{renderer};
    WorldTimer clock;
};

TEST_F(SkyTest, SunAndMoonFollowTheClock) {
    start();
    struct Case {
        float clock, sunY, sun, moon, ambientBonus;
    };
    // 1200 is noon, with the sunlight pointing straight down (y = -1), and 0 is midnight. At 600
    // and 1800 the sun is level and both lights are out, and only then does the ambient bonus
    // apply.
    const Case cases[] = {
        {1200, -1.0f, 1.0f, 0.0f, 0.0f},
        {0, 1.0f, 0.0f, 0.3f, 0.0f},
        {600, 0.0f, 0.0f, 0.0f, 0.025f},
        {1800, 0.0f, 0.0f, 0.0f, 0.025f},
    };
    for (const Case& c : cases) {
        at(c.clock);
        const Sky::Frame& f = sky.getFrame();
        EXPECT_NEAR(f.sunDirection.y, c.sunY, 1e-4f) << c.clock;
        EXPECT_NEAR(sky.getSunLight()->intensity, c.sun, 1e-4f) << c.clock;
        EXPECT_NEAR(sky.getMoonLight()->intensity, c.moon, 1e-4f) << c.clock;
        // Compared exactly: the moon's direction is the negated sun direction, not a separately
        // computed one.
        EXPECT_EQ(sky.getMoonLight()->direction, -f.sunDirection);
        // Without terrain: neutral ambient light plus the dusk bonus.
        EXPECT_NEAR(renderer.getLightManager().ambientIntensity, 0.5f + c.ambientBonus, 1e-4f) << c.clock;
    }
    at(1200);
    EXPECT_NEAR(sky.getFrame().night, 0.0f, 1e-3f);
    // The order of the list matters: the leading light of the hour stands first, which is the sun
    // by day.
    EXPECT_EQ(renderer.getLightManager().getDirectionalLights().front(), sky.getSunLight());
    EXPECT_NEAR(renderer.getShadowRenderer().shadowIntensity, 1.0f, 1e-4f);
    at(0);
    EXPECT_NEAR(sky.getFrame().night, 1.0f, 1e-3f);
    // Night takes nightShadowIntensity, 0.5, from the starting state, where noon took the day
    // value of 1.
    EXPECT_NEAR(renderer.getShadowRenderer().shadowIntensity, 0.5f, 1e-4f);
}

TEST_F(SkyTest, StatesReadFromNestedBlocksOnly) {
    start();
    const auto& states = sky.getStates();
    // The built-in blank state, then Normal, Flat, Other and the second Normal, which is kept
    // although lookups by name do not reach it.
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[0]->name, L"blank");
    EXPECT_FLOAT_EQ(states[0]->hardSunSize, 50.5f);
    EXPECT_EQ(states[0]->cloudColorMultiplier, glm::vec3(1.0f));

    const SkyState* normal = sky.findState(L"Normal");
    ASSERT_EQ(normal, states[1].get());  // the first of a name wins
    EXPECT_EQ(sky.getStartingState(), normal);
    EXPECT_FLOAT_EQ(normal->hardSunSize, 20.0f);  // a later block overwrites
    EXPECT_EQ(normal->dayHorizonColor, glm::vec3(1, 0, 0));
    // 51 / 255 = 0.2.
    EXPECT_NEAR(normal->nightAmbientLight.z, 0.2f, 1e-6f);

    const SkyState* flat = sky.findState(L"Flat");
    // Flat's values sit outside a nested block, so they are skipped and the field stays 0,
    // although the file says 1.
    EXPECT_FLOAT_EQ(flat->dayShadowIntensity, 0.0f);
    EXPECT_EQ(flat->daySkyColor, glm::vec3(0.0f));

    // A failed lookup returns the blank state, so callers get a usable state instead of null.
    EXPECT_EQ(sky.findState(L"Missing"), states[0].get());
    EXPECT_EQ(sky.findState(L"normal"), states[0].get());  // exact names
    EXPECT_EQ(logs.count(L"Searching for sky state Missing, could not be found."), 1);
}

TEST_F(SkyTest, MissingStartingStateOrFileFallsBackToBlank) {
    start("Sky\n{\nSkyStates\n{\n}\nStartingState\n{\n\tNowhere\n}\n}\n");
    EXPECT_EQ(sky.getStartingState(), sky.getStates()[0].get());
    EXPECT_TRUE(logs.contains(L"Searching for sky state Nowhere, could not be found."));

    // A second sky with its own renderer, so nothing set up by the first one can hide a failure.
    Renderer other;
    Sky unread(other);
    unread.initialize((folder.path / "absent.txt").wstring());
    EXPECT_TRUE(logs.contains(L"Failed to successfully parse sky.txt!"));
    // With no file to read, only the built-in blank state remains.
    ASSERT_EQ(unread.getStates().size(), 1u);
    unread.updateLighting({0, 0, 0}, 0.0f);  // still lights the world
    EXPECT_TRUE(unread.isInitialized());
}

// Before initialisation there are no lights: the frame does nothing.
TEST_F(SkyTest, UpdateBeforeInitialisationDoesNothing) {
    sky.setClock(&clock);
    sky.updateLighting({0, 0, 0}, 0.0f);
    EXPECT_EQ(sky.getSunLight(), nullptr);
    EXPECT_TRUE(renderer.getLightManager().getDirectionalLights().empty());
    // Still the renderer's initial ambient value; an update that ran would have replaced it.
    EXPECT_FLOAT_EQ(renderer.getLightManager().ambientIntensity, 0.2f);
}

TEST_F(SkyTest, BiomesBlendStatesAndCavesDarken) {
    start();
    FixedSurroundings around;
    around.value.hasFirst = true;
    around.value.first.skyState = L"Normal";
    around.value.first.dayDirectionalColor = {0.5f, 0.5f, 0.5f};
    around.value.hasSurface = true;
    around.value.surfaceHeight = 100.0;
    // The sky is given the address of a local, so the later changes to around are seen by the next
    // update without another call.
    sky.setSurroundings(&around);

    at(1200, 120.0);  // noon, above ground, one biome
    EXPECT_EQ(sky.getCurrentState().dayHorizonColor, glm::vec3(1, 0, 0));
    EXPECT_NEAR(renderer.fogColor.x, 0.5f, 1e-4f);  // horizon colour halved
    // White ambient light at the state's intensity of 0.4, in place of the neutral 0.5 used
    // without terrain.
    EXPECT_NEAR(renderer.getLightManager().ambientIntensity, 0.4f, 1e-4f);
    EXPECT_EQ(sky.getSunLight()->color, glm::vec3(0.5f));

    struct Depth {
        double y;
        float factor;
    };
    // Below the surface at 100 the light falls with depth and then levels off: 15 down gives 0.6,
    // 30 down gives 0.2, and 90 down is no darker.
    for (const Depth& d : {Depth{85.0, 0.6f}, Depth{70.0, 0.2f}, Depth{10.0, 0.2f}}) {
        at(1200, d.y);
        EXPECT_NEAR(renderer.getLightManager().ambientIntensity, 0.4f * d.factor, 1e-4f) << d.y;
    }

    around.value.hasSecond = true;
    around.value.second.skyState = L"Other";
    around.value.secondWeight = 0.5f;
    at(1200, 120.0);
    // Half of each state: (20 + 30) / 2 = 25 for the sun size, and (1 + 0.2) / 2 = 0.6 for the
    // shadows below.
    EXPECT_NEAR(sky.getCurrentState().hardSunSize, 25.0f, 1e-4f);
    EXPECT_NEAR(renderer.getShadowRenderer().shadowIntensity, 0.6f, 1e-4f);

    // At night the moon leads and the sun takes the moon's colour.
    at(0, 120.0);
    // The front place passes to the moon at night, the reverse of the noon order.
    EXPECT_EQ(renderer.getLightManager().getDirectionalLights().front(), sky.getMoonLight());
    EXPECT_EQ(sky.getSunLight()->color, sky.getMoonLight()->color);
}

}
