/*
 * Renders complete frames at 320 by 180 and checks them in two ways: by the list of steps the
 * renderer reports, and by the colours read back from the back buffer. For the step tests, small
 * recording objects replace real scenery and write into the same list as the renderer, so their
 * calls appear between its steps. For the picture tests, TestWorld draws a ground plane and a box
 * with the terrain shader, and world points are projected to the pixels to compare. Shadow quality
 * must be set before makeRenderer, and the camera placed before any point is projected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "render/IFrameRecorder.h"
#include "render/IWorldRenderable.h"
#include "render/IWorldSecondaryRenderable.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include "render/VertexBuffer.h"
#include "support_gpu/FrameGpuTest.h"
#include "world/terrain/TerrainVertex.h"

namespace {

constexpr float kWidth = 320, kHeight = 180;

struct Recorder : IFrameRecorder {
    std::vector<std::string> steps;
    // The text is copied into a string. The renderables below pass a pointer into a temporary that
    // is gone after the call, so keeping the pointer would not work.
    void record(const char* step) override { steps.push_back(step); }
};

// Both interfaces declare the same draw, so one override serves both. An object registered in both
// lists therefore records its draw twice in a frame, once in the geometry pass and once in the
// forward pass.
struct RecordingRenderable : IWorldRenderable, IWorldSecondaryRenderable {
    Recorder& recorder;
    std::string name;
    RecordingRenderable(Recorder& r, std::string n) : recorder(r), name(std::move(n)) {}
    void draw(const glm::mat4&, const glm::mat4&) override { recorder.record((name + " draw").c_str()); }
    void drawShadow(const glm::mat4& m) override {
        recorder.record((name + " shadow").c_str());
        // Shadow casters are handed the identity matrix. The cascade matrices do not come through
        // this argument.
        EXPECT_EQ(m, glm::mat4(1.0f));
    }
};

struct RecordingForward : IWorldSecondaryRenderable {
    Recorder& recorder;
    explicit RecordingForward(Recorder& r) : recorder(r) {}
    void draw(const glm::mat4&, const glm::mat4&) override { recorder.record("forward draw"); }
};

// Triangles of the terrain vertex format drawn with the shipped terrain
// shader into the geometry and shadow passes: a ground plane and a box.
class TestWorld : public IWorldRenderable {
public:
    // Looks up the shader variables once and builds the mesh in world coordinates. If the shader
    // fails to load, the pointers stay null and drawPass returns early, so the test reports the
    // failure instead of crashing.
    TestWorld(ContentManager& content, Renderer& renderer) : renderer(renderer) {
        shader = content.load<Shader>("Shaders/Terrain.hlsl", true);
        EXPECT_NE(shader, nullptr);
        if (shader) {
            translation = shader->getConstantBufferVariable("translation");
            culling = shader->getConstantBufferVariable("culling");
            diffuseMaps = shader->getSRVVariable("DiffuseMaps");
        }
        quad({-20, 0, -20}, {40, 0, 0}, {0, 0, 40});  // ground, facing up
        box({-1, 0, -1}, {1, 2, 1});
        vertices.create(mesh.data(), uint32_t(mesh.size()), false);
        // One white material slice.
        uint8_t white[4] = {200, 200, 200, 255};
        gpu::Texture2DDesc d;
        d.width = d.height = 1;
        d.format = gpu::eFormatR8G8B8A8UnormSrgb;
        d.bindFlags = gpu::eBindShaderResource;
        gpu::SubresourceData init{white, 4, 4};
        auto* device = D3DGlobals::getInstance()->device;
        gpu::ShaderResourceViewDesc sd;
        // The texture has one slice but is viewed as an array, to match how the shader declares
        // its material maps.
        sd.dimension = gpu::ViewDimension::Texture2DArray;
        materials = device->createShaderResourceView(device->createTexture2D(d, &init), &sd);
    }

    // Pass 0 of the shader fills the geometry targets and pass 1 the shadow map, so both entry
    // points share drawPass.
    void draw(const glm::mat4&, const glm::mat4&) override { drawPass(0); }
    void drawShadow(const glm::mat4&) override { drawPass(1); }

private:
    void drawPass(size_t index) {
        ShaderPass* pass = shader ? shader->getPass(index) : nullptr;
        if (!pass)
            return;
        // The mesh stays in world coordinates and this translation moves it to be relative to the
        // camera. The position is negated in its own precision and narrowed to float last.
        const glm::vec3 t = glm::vec3(-renderer.cameraPosition());
        translation->set(t);
        culling->set(uint32_t(7));
        diffuseMaps->view = materials.get();
        pass->apply();
        D3DGlobals::getInstance()->context->setPrimitiveTopology(gpu::Topology::TriangleList);
        vertices.bind();
        // Sends the constants set above to the device. It has to come before the draw call, or the
        // draw would use stale values.
        shader->commitConstantBuffers();
        if (index == 1)
            D3DGlobals::getInstance()->context->drawInstanced(vertices.getCount(), 3, 0, 0);  // one per cascade
        else
            D3DGlobals::getInstance()->context->draw(vertices.getCount(), 0);
        pass->end();
    }
    void vertex(const glm::vec3& p, const glm::vec3& n) {
        TerrainVertex v{};
        for (int k = 0; k < 3; ++k) {
            v.position[k] = p[k];
            v.normal[k] = n[k];
        }
        // The other weights stay zero from the initialiser, so the surface takes its colour wholly
        // from the first material.
        v.weights[0] = 1.0f;
        mesh.push_back(v);
    }
    // Two triangles spanning origin + a and origin + b, clockwise (front)
    // seen from the side of cross(b, a).
    void quad(const glm::vec3& o, const glm::vec3& a, const glm::vec3& b) {
        // The order of the edges picks the facing side. For the ground, a = (40, 0, 0) and b = (0,
        // 0, 40) give cross(b, a) = (0, 1600, 0), so it faces up; swapping them would turn it
        // over. Parallel edges have no normal and must not be passed.
        const glm::vec3 n = glm::normalize(glm::cross(b, a));
        vertex(o, n);
        vertex(o + a, n);
        vertex(o + b, n);
        vertex(o + a, n);
        vertex(o + a + b, n);
        vertex(o + b, n);
    }
    // Each face lists its edges so that cross(b, a) points out of the box. For +x, a = (0, 0, s.z)
    // and b = (0, s.y, 0) give (s.y * s.z, 0, 0). There is no bottom face; the box in these tests
    // stands on the ground, where it would not be seen.
    void box(const glm::vec3& lo, const glm::vec3& hi) {
        const glm::vec3 s = hi - lo;
        quad({lo.x, hi.y, lo.z}, {s.x, 0, 0}, {0, 0, s.z});  // top (+y)
        quad({hi.x, lo.y, lo.z}, {0, 0, s.z}, {0, s.y, 0});  // +x
        quad({lo.x, lo.y, lo.z}, {0, s.y, 0}, {0, 0, s.z});  // -x
        quad({lo.x, lo.y, hi.z}, {0, s.y, 0}, {s.x, 0, 0});  // +z
        quad({lo.x, lo.y, lo.z}, {s.x, 0, 0}, {0, s.y, 0});  // -z
    }

    Renderer& renderer;
    Shader* shader = nullptr;
    ShaderVariable *translation = nullptr, *culling = nullptr;
    SRVCell* diffuseMaps = nullptr;
    std::vector<TerrainVertex> mesh;
    VertexBuffer<TerrainVertex> vertices;
    std::shared_ptr<gpu::ShaderResourceView> materials;
};

class RendererGpuTest : public FrameGpuTest {
protected:
    // The view's far plane follows the configured view distance, as in the cascade splits.
    // Settings that size resources, such as shadow quality, have to be in the config before this
    // call.
    Renderer& makeRenderer() {
        FrameView view = frameView();
        view.farPlane = FrameView::farPlaneFor(config.viewDistance);
        startRenderer(view);
        return *renderer;
    }
    // Yaw 0 looks along -z and a positive pitch looks down. From (0, 5, 10) to the origin, yaw is
    // 0 and pitch is atan(5 / 10), about 0.46 radians. The eye and the target must differ, or the
    // direction cannot be normalised.
    void lookAt(const glm::dvec3& eye, const glm::dvec3& target) {
        camera.position = eye;
        const glm::dvec3 d = glm::normalize(target - eye);
        camera.yaw = float(std::atan2(d.x, -d.z));
        camera.pitch = float(std::atan(-d.y / std::sqrt(d.x * d.x + d.z * d.z)));
        camera.update();
    }
    // The back buffer's pixels (RGBA8, top row first).
    std::vector<uint8_t> frame() { return readBack(D3DGlobals::getInstance()->swapChain->buffer().get()); }
    // Pixels are stored row by row with 4 bytes each, so (5, 5) starts at byte (5 * 320 + 5) * 4 =
    // 6420. The point must lie within the 320 by 180 picture.
    const uint8_t* at(const std::vector<uint8_t>& bytes, int x, int y) { return &bytes[(size_t(y) * 320 + x) * 4]; }
    // The pixel a world point lands on.
    glm::ivec2 project(const glm::dvec3& world) { return pixelOf(glm::vec3(world - camera.position)); }
    // The sum of the three colour channels, from 0 to 765. A margin of 30 in the tests below is
    // thus about 10 steps per channel.
    float brightness(const std::vector<uint8_t>& bytes, const glm::ivec2& p) {
        const uint8_t* q = at(bytes, p.x, p.y);
        return float(q[0]) + float(q[1]) + float(q[2]);
    }
};

// The tone curve the final picture is expected to follow. It gives 0 for black, because both terms
// reduce to e / f, and about 0.401 for 1, so callers divide by filmic(1) to map 1 to full white.
float filmic(float x) {
    const float a = 0.22f, b = 0.3f, c = 0.1f, d = 0.2f, e = 0.01f, f = 0.3f;
    return ((x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f)) - e / f;
}
float toSrgb(float v) {
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

TEST_F(RendererGpuTest, FrameRunsItsStepsInOrder) {
    Renderer& r = makeRenderer();
    Recorder recorder;
    RecordingRenderable terrain(recorder, "terrain"), sky(recorder, "sky");
    RecordingForward particles(recorder);
    r.addRenderable(&terrain);
    // A null entry must leave no trace: the expected steps below go straight from the terrain to
    // the sky.
    r.addRenderable(nullptr);
    r.addRenderable(&sky);
    r.addSecondaryRenderable(&sky);
    r.addSecondaryRenderable(&particles);
    r.setRecorder(&recorder);
    bool cursorDrawn = false;
    // The callback and the renderables are locals used by reference or pointer, so rendering must
    // not continue after this test's body ends.
    r.setCursorDraw([&](gpu::ShaderResourceView* diffuse) {
        recorder.record("cursor draw");
        cursorDrawn = diffuse == r.getDiffuseBuffer()->getSRV();
    });
    lookAt({0, 5, 10}, {0, 0, 0});
    r.Render(&camera);
    // The complete order matters, not just the presence of each step. Luminance comes late in this
    // first frame because there is no earlier picture to measure, and bloom pass 1 runs after the
    // tone map although passes 0 and 2 run before it.
    const std::vector<std::string> expected = {
        "rasterizer state", "frame matrices", "morph deformation", "frame constants",
        "geometry targets", "clear targets",  "viewport",          "samplers",
        "geometry pass",    "terrain draw",   "sky draw",          "unbind geometry targets",
        "shadow pass",      "terrain shadow", "sky shadow",        "lighting",
        "forward pass",     "sky draw",       "forward draw",      "bloom",
        "bloom pass 0",     "bloom pass 2",   "luminance",
        "debug lines",      "tone map",       "bloom pass 1",      "overlay targets",
        "block cursor",     "cursor draw"};
    EXPECT_EQ(recorder.steps, expected);
    EXPECT_TRUE(cursorDrawn) << "the cursor gets the lit picture";
    EXPECT_TRUE(errors.empty()) << errors.front();

    // Without bloom the bloom passes do not run; a cleared list draws nothing.
    config.bloom = false;
    r.clearRenderables();
    recorder.steps.clear();
    r.Render(&camera);
    EXPECT_EQ(std::count(recorder.steps.begin(), recorder.steps.end(), "bloom pass 0"), 0);
    EXPECT_EQ(std::count(recorder.steps.begin(), recorder.steps.end(), "terrain draw"), 0);

    // Later frames read the last frame's finished picture first, once; a
    // resize leaves no picture, so that frame reads its own before the tone map.
    auto before = [&](const char* a, const char* b) {
        const auto& s = recorder.steps;
        const auto i = std::find(s.begin(), s.end(), a), j = std::find(s.begin(), s.end(), b);
        return i != s.end() && j != s.end() && i < j;
    };
    EXPECT_TRUE(before("luminance", "geometry targets"));
    EXPECT_EQ(std::count(recorder.steps.begin(), recorder.steps.end(), "luminance"), 1);
    // The size is the one already in use, yet the resize still discards the finished picture.
    r.resize(kWidth, kHeight);
    recorder.steps.clear();
    r.Render(&camera);
    EXPECT_TRUE(before("forward pass", "luminance"));
    EXPECT_TRUE(before("luminance", "tone map"));
    EXPECT_EQ(std::count(recorder.steps.begin(), recorder.steps.end(), "luminance"), 1);
}

TEST_F(RendererGpuTest, ShadowQualityZeroSkipsThePassButKeepsTheMap) {
    config.shadowQuality = 0;
    Renderer& r = makeRenderer();
    Recorder recorder;
    RecordingRenderable terrain(recorder, "terrain");
    r.addRenderable(&terrain);
    r.setRecorder(&recorder);
    r.Render(&camera);
    EXPECT_EQ(std::count(recorder.steps.begin(), recorder.steps.end(), "terrain shadow"), 0);
    EXPECT_FALSE(r.getShadowRenderer().enabled);
    EXPECT_EQ(r.getShadowRenderer().getResolution(), 512u);
    ASSERT_NE(r.getShadowRenderer().getSRV(), nullptr);
    // The view gives access to the texture behind it, so the check covers the real resource and
    // not just the numbers the renderer reports.
    const auto& d = static_cast<gpu::Texture2D*>(r.getShadowRenderer().getSRV()->resource().get())->desc();
    EXPECT_EQ(d.width, 512u);
    EXPECT_EQ(d.arraySize, 3u);
    std::vector<std::string> preamble;
    // The preamble holds the definitions placed ahead of shader code. With shadows off the
    // enabling name is absent, but the map size, sample width and cascade count remain defined for
    // code that mentions them.
    manager->appendPreamble(preamble);
    auto defined = [&](const std::string& text) {
        return std::any_of(preamble.begin(), preamble.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_FALSE(defined("ENABLE_SHADOWS"));
    EXPECT_TRUE(defined("SHADOWMAP_RESOLUTION 512"));
    EXPECT_TRUE(defined("SHADOW_SAMPLE_WIDTH 2"));
    EXPECT_TRUE(defined("NUM_SHADOW_CASCADES 3"));
    // A 0 by 0 resize (a minimised window) changes nothing.
    gpu::RenderTargetView* before = r.getDiffuseBuffer()->getRTV();
    r.resize(0, 0);
    EXPECT_EQ(r.getDiffuseBuffer()->getRTV(), before);
    EXPECT_EQ(r.getView().width, kWidth);
    // The bloom targets of a 1600 by 900 window.
    r.getBloom().createTargets(1600, 900);
    // Bloom works at half the window size: 1600 by 900 gives 800 by 450. The larger side, 800,
    // lies between 2^9 and 2^10, which gives 10 levels.
    EXPECT_EQ(r.getBloom().getBrightTarget()->width(), 800u);
    EXPECT_EQ(r.getBloom().getBlurTarget()->height(), 450u);
    EXPECT_EQ(r.getBloom().getBrightTarget()->mips(), 10u);
}

TEST_F(RendererGpuTest, ShadowQualityThreeMakesTheLargestMap) {
    // Set before the renderer starts, since the map is created and the shader definitions are
    // fixed from it.
    config.shadowQuality = 3;
    Renderer& r = makeRenderer();
    const auto& d = static_cast<gpu::Texture2D*>(r.getShadowRenderer().getSRV()->resource().get())->desc();
    EXPECT_EQ(d.width, 2048u);
    EXPECT_EQ(d.height, 2048u);
    EXPECT_EQ(d.arraySize, 3u);
    std::vector<std::string> preamble;
    manager->appendPreamble(preamble);
    EXPECT_TRUE(std::any_of(preamble.begin(), preamble.end(),
                            [](const std::string& l) { return l.find("SHADOW_SAMPLE_WIDTH 7") != std::string::npos; }));
    EXPECT_TRUE(std::any_of(preamble.begin(), preamble.end(),
                            [](const std::string& l) { return l.find("ENABLE_SHADOWS") != std::string::npos; }));
}

TEST_F(RendererGpuTest, EmptyWorldToneMapsTheClearColourIntoEveryPixel) {
    Renderer& r = makeRenderer();
    lookAt({0, 5, 10}, {0, 0, 0});
    r.Render(&camera);
    const std::vector<uint8_t> bytes = frame();
    // First frame: the adapted luminance is the frame's.
    const float* c = Renderer::kClearColor;
    const float lum = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    // The exposure aims at a luminance of 0.72 and is held between 0.7 and 1. A luminance of 0.9
    // would give 0.8, while anything at or below 0.72 gives 1, so dark pictures are not
    // brightened.
    const float exposure = std::clamp(0.72f / lum, 0.7f, 1.0f);
    uint8_t expected[3];
    for (int k = 0; k < 3; ++k)
        expected[k] =
            uint8_t(std::lround(toSrgb(std::clamp(filmic(c[k] * exposure) / filmic(1.0f), 0.0f, 1.0f)) * 255));
    // Mismatches are counted so that a failure gives one message with sample colours instead of up
    // to 172800 separate ones.
    int wrong = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            for (int k = 0; k < 3; ++k)
                wrong += std::abs(int(at(bytes, x, y)[k]) - int(expected[k])) > 2;
    EXPECT_EQ(wrong, 0) << "expected " << int(expected[0]) << "," << int(expected[1]) << "," << int(expected[2])
                        << " got " << int(at(bytes, 5, 5)[0]) << "," << int(at(bytes, 5, 5)[1]) << ","
                        << int(at(bytes, 5, 5)[2]);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RendererGpuTest, LitBoxShadowsTheGroundAwayFromTheSun) {
    Renderer& r = makeRenderer();
    DirectionalLight* sun = r.getLightManager().addDirectionalLight();
    // The vector is the direction in which the light travels. It falls at 45 degrees, so the box,
    // 2 units high, shades the ground from its edge at x = -1 out to x = -3. The ground point at x
    // = -2 is in that shadow and the one at x = 3 is not.
    sun->direction = glm::normalize(glm::vec3(-1, -1, 0));  // coming from +x
    sun->intensity = 1.0f;
    r.getShadowRenderer().shadowIntensity = 1.0f;
    TestWorld world(*content, r);
    r.addRenderable(&world);
    lookAt({5, 7, 9}, {0, 0.5, 0});
    r.Render(&camera);
    const std::vector<uint8_t> bytes = frame();
    const float litFace = brightness(bytes, project({1.0, 1.0, 0.3}));     // +x face, towards the sun
    // This face's normal (0, 0, 1) is perpendicular to the light direction, so it gets no direct
    // sun even though nothing blocks it.
    const float shadedFace = brightness(bytes, project({0.2, 1.0, 1.0}));  // +z face, edge-on to the sun
    const float groundInFront = brightness(bytes, project({3.0, 0.0, 0.0}));
    const float groundBehind = brightness(bytes, project({-2.0, 0.0, 0.0}));
    EXPECT_GT(litFace, shadedFace + 30);
    EXPECT_GT(groundInFront, groundBehind + 30) << "the box's shadow";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The shaders take the first directional lights as constants and the rest
// from the light buffer: a light lights the ground in either place, and
// the dark slots between add nothing.
TEST_F(RendererGpuTest, EachDirectionalLightLightsTheGroundWhereverItIsInTheList) {
    config.bloom = false;
    Renderer& r = makeRenderer();
    r.getLightManager().ambientIntensity = 0.05f;
    TestWorld world(*content, r);
    r.addRenderable(&world);
    lookAt({0, 12, 12}, {0, 0, 0});
    const glm::ivec2 ground = project({4.0, 0.0, 4.0});
    std::vector<DirectionalLight*> lights;
    // All six lights exist from the start and just their intensity changes, so each keeps its
    // place in the list while it is tested.
    for (int i = 0; i < 6; ++i) {
        lights.push_back(r.getLightManager().addDirectionalLight());
        lights.back()->direction = {0, -1, 0};
    }
    // Turns on one light by index and measures the ground. Passing -1 matches no index and leaves
    // them all dark, which gives the ambient level to compare with.
    auto groundWith = [&](int lit) {
        for (int i = 0; i < 6; ++i)
            lights[i]->intensity = i == lit ? 1.0f : 0.0f;
        r.Render(&camera);
        r.Render(&camera);  // the exposure follows the last frame
        return brightness(frame(), ground);
    };
    const float dark = groundWith(-1);
    for (int lit : {0, 1, 3, 4, 5})
        EXPECT_GT(groundWith(lit), dark + 30) << "light " << lit << " of 6";
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A software rasterizer lights the scene as pixels behind it, any other
// device in the compute pass: both light every pixel alike, with each pixel
// pass (at most two directional lights and no point light in view, up to
// four, and the full one).
TEST_F(RendererGpuTest, TheLightingAsPixelsMatchesTheComputePass) {
    config.bloom = false;
    Renderer& r = makeRenderer();
    DirectionalLight* sun = r.getLightManager().addDirectionalLight();
    sun->direction = glm::normalize(glm::vec3(-1, -1, 0.3f));
    sun->intensity = 1.0f;
    r.getShadowRenderer().shadowIntensity = 1.0f;
    TestWorld world(*content, r);
    r.addRenderable(&world);
    lookAt({5, 7, 9}, {0, 0.5, 0});
    // Renders several frames with the chosen method before reading the picture, because exposure
    // carries over from earlier frames and would otherwise mix the two methods' results.
    auto litFrame = [&](bool pixels) {
        r.getTiledLighting().pixelsOnSoftware = pixels;
        for (int i = 0; i < 3; ++i)
            r.Render(&camera);
        return frame();
    };
    auto expectAlike = [&](const char* scene) {
        SCOPED_TRACE(scene);
        // The pixel version is rendered first and the compute version second. The assertion below
        // leaves just this lambda, so the later scenes still run after a failure.
        const std::vector<uint8_t> pixels = litFrame(true), computed = litFrame(false);
        ASSERT_EQ(pixels.size(), computed.size());
        int off = 0, worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const int d = std::abs(int(pixels[i]) - int(computed[i]));
            // One step of difference per channel is accepted as rounding; anything more counts as
            // a mismatch.
            off += d > 1;
            worst = std::max(worst, d);
        }
        EXPECT_EQ(off, 0) << "largest difference " << worst;
    };
    expectAlike("the sun alone");
    // Lights are added and never removed, so each scene builds on the last. These two raise the
    // directional count from one to three, beyond the pass for two, and the point light added
    // later requires the full pass.
    for (const glm::vec3& d : {glm::vec3(1, -1, 0), glm::vec3(0, -1, -1)}) {
        DirectionalLight* more = r.getLightManager().addDirectionalLight();
        more->direction = glm::normalize(d);
        more->intensity = 0.4f;
    }
    expectAlike("three directional lights");
    r.getLightManager().addPointLightAt({2, 1, 2}, 4.0f, {1, 0.5f, 0.2f}, 2.0f);
    expectAlike("three directional lights and a point light");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RendererGpuTest, PointLightBloomAndLinesShowInThePicture) {
    config.bloom = false;
    Renderer& r = makeRenderer();
    r.getLightManager().ambientIntensity = 0.1f;
    TestWorld world(*content, r);
    r.addRenderable(&world);
    lookAt({0, 12, 12}, {0, 0, 0});
    // The light placed later at (6, 1, 4) is 1 unit from the near point and about 8.1 from the far
    // one, so a radius of 4 reaches the first and not the second.
    const glm::ivec2 near = project({6.0, 0.0, 4.0}), far = project({14.0, 0.0, 4.0});
    r.Render(&camera);
    const std::vector<uint8_t> dark = frame();

    PointLight* light = r.getLightManager().addPointLightAt({6, 1, 4}, 4.0f, {1, 1, 1}, 3.0f);
    r.Render(&camera);
    const std::vector<uint8_t> lit = frame();
    EXPECT_GT(brightness(lit, near), brightness(dark, near) + 30) << "within the radius";
    EXPECT_NEAR(brightness(lit, far), brightness(dark, far), 3) << "outside the radius";

    // A light far above white: bloom spreads it beyond the radius.
    light->intensity = 200.0f;
    light->radius = 1.5f;
    light->position = {6, 0.5, 4};
    // This point is about 2.5 units from the light, outside its radius of 1.5. Direct light cannot
    // reach it, so a brighter pixel there has to come from bloom.
    const glm::ivec2 around = project({6.0, 0.0, 6.5});
    r.Render(&camera);
    const float without = brightness(frame(), around);
    config.bloom = true;
    r.Render(&camera);
    r.Render(&camera);
    const float with = brightness(frame(), around);
    EXPECT_GT(with, without + 10) << "bloom raises the pixels around the spot";

    // A debug line across the view reaches the final picture.
    r.getLineRenderer().addLine({-8, 0.2, 0}, {8, 0.2, 0});
    r.Render(&camera);
    const std::vector<uint8_t> lined = frame();
    const glm::ivec2 mid = project({-4.0, 0.2, 0.0});
    int red = 0;
    // Looks one row above and below as well, since the rasterised line may land a pixel away from
    // the projected point. Red must exceed green by more than 60, which the grey ground does not
    // do.
    for (int dy = -1; dy <= 1; ++dy) {
        const uint8_t* q = at(lined, mid.x, mid.y + dy);
        red += q[0] > q[1] + 60;
    }
    EXPECT_GE(red, 1) << "the line shows";

    // The block cursor: a wire cube over the lit picture, in its inverse.
    const glm::dvec3 block(-4.0, 1.0, -2.0);
    r.setCursorDraw([&](gpu::ShaderResourceView* diffuse) {
        // The offset is relative to the camera and moved back by half a unit, so it marks the
        // corner of the block at (-4.5, 0.5, -2.5). That same point is projected below to find
        // where to look.
        const glm::vec3 offset = glm::vec3(block - camera.position) - glm::vec3(0.5f);
        r.getCursorRenderer().drawCube(glm::translate(glm::mat4(1.0f), offset), glm::vec3(2.0f), glm::vec3(1.0f), 4.0f,
                                       diffuse);
    });
    r.Render(&camera);
    const std::vector<uint8_t> cursor = frame();
    const glm::ivec2 corner = project(block - glm::dvec3(0.5));
    int changed = 0;
    // Compares a 5 by 5 patch with the same pixels of the previous picture. The cursor inverts
    // what is behind it, so the test accepts a change in either direction.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            changed += std::abs(brightness(cursor, corner + glm::ivec2(dx, dy)) -
                                brightness(lined, corner + glm::ivec2(dx, dy))) > 60;
    EXPECT_GE(changed, 1) << "the cursor's corner shows";
    EXPECT_TRUE(errors.empty()) << errors.front();
}
