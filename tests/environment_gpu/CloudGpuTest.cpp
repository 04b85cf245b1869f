#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/geometric.hpp>
#include <iterator>
#include <random>
#include <string>

#include "environment/CloudLibrary.h"
#include "environment/CloudSystem.h"
#include "environment/SkyState.h"
#include "render/DirectionalLight.h"
#include "render/IWorldSecondaryRenderable.h"
#include "render/LightManager.h"
#include "support_gpu/FrameGpuTest.h"

namespace {

// One-particle clouds of a fixture type, in the shipped shaders.
class CloudGpuTest : public FrameGpuTest {
protected:
    void SetUp() override {
        FrameGpuTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(folder / "clouds" / "1");
        write("dot.obj", "o Dot\nv -1 -1 -1\nv 1 1 1\n");
        write("clouds/1/dot.txt",
              "Dot\n{\n\tmodel = \"dot.obj\"\n\tMeshes\n\t{\n\t\tDot\n\t\t{\n\t\t\tdensity = 1\n\t\t\tscale = 5\n"
              "\t\t\tspeed = 0\n\t\t\tTextures\n\t\t\t{\n\t\t\t\tSky/Clouds/puffA.tga\n\t\t\t}\n\t\t}\n\t}\n}\n");
        std::filesystem::create_directories(folder / "clouds" / "2");
        write("clouds/2/big.txt",
              "Big\n{\n\tmodel = \"dot.obj\"\n\tMeshes\n\t{\n\t\tDot\n\t\t{\n\t\t\tdensity = 1\n\t\t\tscale = 250\n"
              "\t\t\tTextures\n\t\t\t{\n\t\t\t\tSky/Clouds/puffB.tga\n\t\t\t}\n\t\t}\n\t}\n}\n");
        ASSERT_TRUE(library.load(toWide(full("clouds"))));
        state.name = L"Test";
        state.cloudHeight = 100;
        state.cloudTypes = {library.findType(L"Dot")};
        ASSERT_NE(state.cloudTypes[0], nullptr);
        clouds = std::make_unique<CloudSystem>(library, nullptr);
        clouds->initialize(frameView());
        ASSERT_TRUE(errors.empty()) << errors.front();
    }
    void TearDown() override {
        clouds.reset();
        FrameGpuTest::TearDown();
    }
    std::vector<CloudParticleRecord> ring() {
        std::vector<CloudParticleRecord> r(CloudSystem::kMaxParticles);
        EXPECT_TRUE(context()->readBuffer(clouds->getParticleBuffer().getBuffer(), 0,
                                          uint32_t(r.size() * sizeof(CloudParticleRecord)), r.data()));
        return r;
    }
    void frame() { clouds->frame(0.0f, {0, 0, 0}, glm::mat4(1.0f), {}); }

    CloudLibrary library;
    SkyState state;
    std::unique_ptr<CloudSystem> clouds;
    std::mt19937 random{11};
};

// Each frame's additions land from the ring's index on, byte for byte, the
// padding after them; the rest of the ring keeps its records.
TEST_F(CloudGpuTest, ThreeNewCloudsLandInTheRingAtTheirSlots) {
    ASSERT_TRUE(clouds->spawn(state, {0, 0, 0}, random, 3));
    frame();
    std::vector<CloudParticleRecord> first = ring();
    EXPECT_EQ(std::memcmp(first.data(), clouds->getUploaded().data(), 128 * sizeof(CloudParticleRecord)), 0);
    EXPECT_EQ(first[2].kind, 1);
    EXPECT_EQ(first[3].kind, 0);
    EXPECT_EQ(first[128].position[1], -500.0f);  // never written

    ASSERT_TRUE(clouds->spawn(state, {0, 0, 0}, random, 3));
    frame();
    std::vector<CloudParticleRecord> second = ring();
    EXPECT_EQ(std::memcmp(&second[128], clouds->getUploaded().data(), 3 * sizeof(CloudParticleRecord)), 0);
    EXPECT_EQ(second[131].kind, 0);
    EXPECT_EQ(second[256].position[1], -500.0f);
    EXPECT_EQ(clouds->getNextParticleIndex(), 256u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A full sort, one step a frame, leaves the second list far to near; the
// draw then reads it. The particles stand still and arrive in one upload,
// so the keys hold still while the sort runs.
TEST_F(CloudGpuTest, TheSortCompletesIntoTheOtherList) {
    ASSERT_TRUE(clouds->spawn(state, {0, 0, 0}, random, 100));
    EXPECT_EQ(clouds->getDrawnList(), 0);
    for (size_t i = 0; i < clouds->getSortStepCount(); ++i)
        frame();
    EXPECT_EQ(clouds->getDrawnList(), 1);
    std::vector<CloudParticleRecord> particles = ring();
    std::vector<uint32_t> order(CloudSystem::kMaxParticles);
    // The drawn list is the second of the two index buffers.
    auto key = [&](uint32_t i) {
        const CloudParticleRecord& p = particles[i];
        return p.kind == 0
                   ? -1.0f
                   : p.position[0] * p.position[0] + p.position[1] * p.position[1] + p.position[2] * p.position[2];
    };
    ASSERT_TRUE(clouds->readDrawnList(order));
    size_t live = 0;
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        EXPECT_GE(key(order[i]), key(order[i + 1])) << "at " << i;
        if (key(order[i]) >= 0)
            ++live;
        if (HasFailure())
            break;
    }
    EXPECT_EQ(live, 100u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Clouds over a camera that looks straight up fill part of the picture with
// their light colour, drawn in the renderer's forward pass.
struct CloudPass : IWorldSecondaryRenderable {
    CloudSystem& clouds;
    const BaseCamera& camera;
    CloudPass(CloudSystem& c, const BaseCamera& cam) : clouds(c), camera(cam) {}
    void draw(const glm::mat4&, const glm::mat4&) override {
        CloudSystem::Lighting light;
        light.sunHeight = -1.0f;  // noon
        light.brightness = 1.375f;
        clouds.frame(4.0f, camera.position, camera.viewMatrix, light);  // faded in at once
    }
};

TEST_F(CloudGpuTest, CloudsOverheadLightTheSky) {
    camera.position = {3, 10, 3};
    camera.pitch = -1.5f;  // up
    ASSERT_NO_FATAL_FAILURE(startRenderer());
    CloudSystem overhead(library, renderer.get());
    overhead.initialize(renderer->getView());
    // 400 big puffs over the camera's square reach the ring in four
    // frames and cover a good part of the sky.
    SkyState big = state;
    big.cloudTypes = {library.findType(L"Big")};
    ASSERT_TRUE(overhead.spawn(big, camera.position, random));
    CloudPass pass(overhead, camera);
    renderer->addSecondaryRenderable(&pass);
    for (int i = 0; i < 5; ++i)
        renderer->Render(&camera);
    const std::vector<uint8_t> bytes = litPicture();
    size_t cloudPixels = 0;
    for (size_t i = 0; i < bytes.size() / 8; ++i) {
        const glm::vec3 c = litPixel(bytes, i);
        if (c.r > 0.2f && c.b > 0.2f)
            ++cloudPixels;
    }
    EXPECT_GT(cloudPixels, 100u) << "cloud pixels of " << bytes.size() / 8;

    // They take the scene's directional light: brighter under a sun than
    // with the sun out.
    DirectionalLight* sun = renderer->getLightManager().addDirectionalLight();
    sun->direction = {0.0f, -1.0f, 0.0f};
    sun->color = glm::vec3(1.0f);
    auto brightest = [&](float intensity) {
        sun->intensity = intensity;
        renderer->Render(&camera);
        const std::vector<uint8_t> picture = litPicture();
        float top = 0.0f;
        for (size_t i = 0; i < picture.size() / 8; ++i) {
            const glm::vec3 c = litPixel(picture, i);
            top = std::max(top, c.r + c.g + c.b);
        }
        return top;
    };
    const float dark = brightest(0.0f), lit = brightest(1.0f);
    EXPECT_GT(lit, dark * 1.5f) << lit << " vs " << dark;
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The draw shades only what the gather keeps: the drawn list's puffs that
// reach into the view, in the drawn list's far-to-near order. Puffs within a
// metre of the test's edge may go either way (the GPU rounds its own way).
TEST_F(CloudGpuTest, TheGatherKeepsThePuffsInViewInDrawnOrder) {
    ASSERT_NO_FATAL_FAILURE(startRenderer());
    CloudSystem ring(library, renderer.get());
    ring.initialize(renderer->getView());
    ASSERT_TRUE(ring.spawn(state, camera.position, random));
    CloudPass pass(ring, camera);
    renderer->addSecondaryRenderable(&pass);
    for (size_t i = 0; i < ring.getSortStepCount() + 2; ++i)
        renderer->Render(&camera);
    ASSERT_EQ(ring.getDrawnList(), 1);

    std::vector<CloudParticleRecord> r(CloudSystem::kMaxParticles);
    ASSERT_TRUE(context()->readBuffer(ring.getParticleBuffer().getBuffer(), 0,
                                      uint32_t(r.size() * sizeof(CloudParticleRecord)), r.data()));
    std::vector<uint32_t> drawn, gathered;
    ASSERT_TRUE(ring.readDrawnList(drawn));
    ASSERT_TRUE(ring.readGatheredList(gathered));

    // How far inside the view the puff's reach is (negative: outside), in
    // clip units, as the shaders measure it.
    const glm::mat4 cloudView = ring.getProjection() * camera.viewMatrix;
    const glm::mat4& frame = renderer->getView().projection;
    const float reach = 5.0f * 0.7072f + 0.01f;
    auto inside = [&](const CloudParticleRecord& p) {
        if (p.kind == 0 || !(p.fade > 0.0f))
            return -1e9f;
        const glm::vec3 centre(p.position[0], p.position[1], p.position[2]);
        const glm::vec4 c = cloudView * glm::vec4(centre, 1.0f);
        const float sx = reach * std::sqrt(frame[0][0] * frame[0][0] + 1.0f);
        const float sy = reach * std::sqrt(frame[1][1] * frame[1][1] + 1.0f);
        return std::min({1450.0f - (glm::length(glm::vec2(centre.x, centre.z)) - reach), c.w + reach,
                         sx - (std::fabs(c.x) - c.w), sy - (std::fabs(c.y) - c.w)});
    };
    size_t next = 0, clearlyIn = 0;
    for (uint32_t index : drawn) {
        const float margin = inside(r[index]);
        const bool kept = next < gathered.size() && gathered[next] == index;
        if (kept)
            ++next;
        if (margin > 1.0f) {
            ++clearlyIn;
            EXPECT_TRUE(kept) << "puff " << index << " in view left out";
        } else if (margin < -1.0f) {
            EXPECT_FALSE(kept) << "puff " << index << " out of view gathered";
        }
    }
    EXPECT_EQ(next, gathered.size()) << "gathered entries out of the drawn order";
    EXPECT_GT(clearlyIn, 10u);
    EXPECT_LT(gathered.size(), drawn.size() / 2);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A puff whose centre lies just outside the view still shows the part of
// its quad that reaches in: the clouds left out before shading are only
// those that cover no pixel.
TEST_F(CloudGpuTest, APuffJustOutsideTheViewStillShowsItsEdge) {
    ASSERT_NO_FATAL_FAILURE(startRenderer());
    CloudSystem one(library, renderer.get());
    one.initialize(renderer->getView());
    SkyState big = state;
    big.cloudTypes = {library.findType(L"Big")};
    CloudPass pass(one, camera);
    renderer->addSecondaryRenderable(&pass);
    renderer->Render(&camera);
    const std::vector<uint8_t> empty = litPicture();
    ASSERT_TRUE(one.spawn(big, camera.position, random, 1));
    renderer->Render(&camera);

    // The puff, camera-relative; the camera steps to 400 m from it.
    std::vector<CloudParticleRecord> r(CloudSystem::kMaxParticles);
    ASSERT_TRUE(context()->readBuffer(one.getParticleBuffer().getBuffer(), 0,
                                      uint32_t(r.size() * sizeof(CloudParticleRecord)), r.data()));
    const auto live = std::find_if(r.begin(), r.end(), [](const CloudParticleRecord& p) { return p.kind != 0; });
    ASSERT_NE(live, r.end());
    const glm::vec3 at(live->position[0], live->position[1], live->position[2]);
    const glm::vec2 flat(at.x, at.z);
    ASSERT_GT(glm::length(flat), 1.0f);
    const glm::vec2 step = flat - glm::normalize(flat) * 400.0f;
    camera.position += glm::dvec3(step.x, 0.0, step.y);
    const glm::vec3 puff = at - glm::vec3(step.x, 0.0f, step.y);
    camera.pitch = -std::atan2(puff.y, 400.0f);

    // Turned until the centre lies a little beyond the left edge; the quad
    // (250 wide, 400 away) reaches well into the picture.
    bool found = false;
    for (int degree = 0; degree < 720 && !found; ++degree) {
        camera.setYaw(float(degree) * 0.5f * 0.017453292f);
        camera.update();
        const glm::vec4 clip = renderer->getView().projection * camera.viewMatrix * glm::vec4(puff, 1.0f);
        found = clip.w > 0.0f && clip.x / clip.w < -1.02f && clip.x / clip.w > -1.08f;
    }
    ASSERT_TRUE(found);
    renderer->Render(&camera);
    const std::vector<uint8_t> picture = litPicture();
    size_t changed = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth / 8; ++x) {
            const size_t i = size_t(y) * kFrameWidth + size_t(x);
            changed += glm::length(litPixel(picture, i) - litPixel(empty, i)) > 0.02f;
        }
    EXPECT_GT(changed, 20u) << "pixels of the puff's edge at the left";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Each puff's quad is cut to where its texture's level can show: drawn so,
// it covers the pixels of the whole quad. The same puff wears a copy of its
// picture with one faint texel in a corner, which (the sampler wrapping)
// leaves no texel of any level without opacity beside it, so that quad is
// drawn whole. Near (magnified: the finest level), farther and far (coarser
// levels), and a wide one across where clouds begin to melt into the sky:
// the cut quad melts as the whole one does.
TEST_F(CloudGpuTest, APuffCutToItsOpaqueTexelsDrawsWhatItsWholeQuadDraws) {
    std::ifstream shipped(VORRICK_SOURCE_DIR "/Assets/Sky/Clouds/puffA.tga", std::ios::binary);
    std::string tga((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    ASSERT_GE(tga.size(), 18u + 128u * 128u * 4u);
    ASSERT_EQ(tga[18 + 3], 0) << "the shipped corner texel was expected clear";
    tga[18 + 3] = 1;  // the first texel (top left) stored
    write("Sky/Clouds/puffCorner.tga", tga);
    for (const std::string type : {"Cut", "Whole", "WideCut", "WideWhole"})
        write("clouds/3/" + type + ".txt",
              type + "\n{\n\tmodel = \"dot.obj\"\n\tMeshes\n\t{\n\t\tDot\n\t\t{\n\t\t\tdensity = 1\n" +
                  "\t\t\tscale = " + (type.rfind("Wide", 0) == 0 ? "400" : "40") +
                  "\n\t\t\trotation speed = 7\n\t\t\tspeed = 0\n\t\t\tTextures\n\t\t\t{\n\t\t\t\t" +
                  (type.find("Cut") != std::string::npos ? "Sky/Clouds/puffA.tga" : "Sky/Clouds/puffCorner.tga") +
                  "\n\t\t\t}\n\t\t}\n\t}\n}\n");
    CloudLibrary both;
    ASSERT_TRUE(both.load(toWide(full("clouds"))));
    ASSERT_NO_FATAL_FAILURE(startRenderer());
    // A low sun lights the top and the underside alike: the puff shows
    // bright against the frame's clear colour.
    DirectionalLight* sun = renderer->getLightManager().addDirectionalLight();
    sun->direction = {1.0f, 0.0f, 0.0f};
    sun->color = glm::vec3(1.0f);
    sun->intensity = 3.0f;

    struct Drawn : IWorldSecondaryRenderable {
        CloudSystem* clouds = nullptr;
        const BaseCamera& camera;
        explicit Drawn(const BaseCamera& c) : camera(c) {}
        void draw(const glm::mat4&, const glm::mat4&) override {
            CloudSystem::Lighting light;
            light.sunHeight = -1.0f;
            if (clouds)
                clouds->frame(4.0f, camera.position, camera.viewMatrix, light);
        }
    } pass(camera);
    renderer->addSecondaryRenderable(&pass);
    auto pictureOf = [&](const wchar_t* type, float distance) {
        CloudSystem one(both, renderer.get());
        one.initialize(renderer->getView());
        SkyState s = state;
        s.cloudTypes = {both.findType(type)};
        std::mt19937 same(3);
        camera.position = {0, 0, 0};
        EXPECT_TRUE(one.spawn(s, camera.position, same, 1));
        pass.clouds = &one;
        renderer->Render(&camera);
        // Looking at the puff from the distance, off its centre so that its
        // turn shows.
        std::vector<CloudParticleRecord> r(CloudSystem::kMaxParticles);
        EXPECT_TRUE(context()->readBuffer(one.getParticleBuffer().getBuffer(), 0,
                                          uint32_t(r.size() * sizeof(CloudParticleRecord)), r.data()));
        const glm::vec3 at(r[0].position[0], r[0].position[1], r[0].position[2]);
        camera.position = glm::dvec3(at) + glm::dvec3(0.0, -distance * 0.3, distance);
        camera.setYaw(0.02f);
        camera.pitch = -0.3f;
        camera.update();
        renderer->Render(&camera);
        pass.clouds = nullptr;
        return litPicture();
    };
    renderer->Render(&camera);
    const std::vector<uint8_t> empty = litPicture();
    // The wide puff at the distance where the melt begins spans it: its
    // near half is whole and its far half fades.
    const struct {
        float distance;
        size_t leastPixels;
        bool wide;
    } cases[] = {{30.0f, 5000, false}, {150.0f, 200, false}, {600.0f, 10, false}, {1050.0f, 200, true}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> cut = pictureOf(c.wide ? L"WideCut" : L"Cut", c.distance),
                                   whole = pictureOf(c.wide ? L"WideWhole" : L"Whole", c.distance);
        size_t covered = 0, differing = 0;
        float most = 0.0f;
        for (size_t i = 0; i < cut.size() / 8; ++i) {
            const float d = glm::length(litPixel(cut, i) - litPixel(whole, i));
            covered += glm::length(litPixel(whole, i) - litPixel(empty, i)) > 0.05f;
            differing += d > 0.004f;
            most = std::max(most, d);
        }
        EXPECT_GT(covered, c.leastPixels) << "the puff's pixels at " << c.distance;
        EXPECT_EQ(differing, 0u) << "pixels apart at " << c.distance << ", by up to " << most;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}

