/*
 * Tests the clouds from their data files to the particles uploaded per frame. Shape files give
 * boxes, the library turns cloud files into types with shared texture and kind tables, and a sky
 * state lists the types to spawn. CloudSystem then fills the boxes with particles, queues them and
 * passes them on 128 at a time into a ring of 16384. It is built without a device in these tests,
 * so the checks read its counts and records. The last test goes through Sky, which loads the
 * library and ties its states to it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <glm/trigonometric.hpp>
#include <glm/vec4.hpp>

#include "environment/CloudLibrary.h"
#include "environment/CloudShape.h"
#include "environment/CloudSystem.h"
#include "environment/Sky.h"
#include "render/FrameView.h"
#include "render/Renderer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

class CloudTest : public ::testing::Test {
protected:
    // An output stream creates a file but not the folders above it, so those are made first.
    void write(const std::string& relative, const std::string& text) {
        const auto path = folder.path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::wstring at(const std::string& relative) const { return (folder.path / relative).wstring(); }
    // A cloud file naming the shape, with its mesh blocks as given.
    static std::string cloud(const std::string& name, const std::string& model, const std::string& meshes) {
        return name + "\n{\n\tmodel = \"" + model + "\"\n\tMeshes\n\t{\n" + meshes + "\t}\n}\n";
    }
    // The numbers and textures are pasted in as they are, so they must come indented and end in a
    // newline. An empty numbers string leaves the values out, which the carry-over test depends
    // on.
    static std::string mesh(const std::string& name, const std::string& numbers, const std::string& textures) {
        return "\t\t" + name + "\n\t\t{\n" + numbers + "\t\t\tTextures\n\t\t\t{\n" + textures + "\t\t\t}\n\t\t}\n";
    }

    LogCapture logs;
    TempFolder folder{true};
};

TEST_F(CloudTest, ShapesGiveTheBoundsOfTheirNamedMeshes) {
    // Low's box comes from (0, 0, 0) and (2, -1, 4). The vn line must not count as a vertex: its y
    // of 1 would raise the top of the box from 0 to 1.
    write("s/box.obj", "o Low\nv 0 0 0\nv 2 -1 4\nvn 0 1 0\no High\nv 1 5 1\nv 3 6 2\no Low\nv 9 9 9\no Empty\n");
    CloudShape shape;
    shape.load((folder.path / "s/box.obj").string());
    // The second Low and the Empty without vertices count as well, though a lookup by name does
    // not reach the second Low.
    EXPECT_EQ(shape.getMeshCount(), 4u);
    EXPECT_EQ(shape.getMeshBounds(L"Low"), (CloudShape::Bounds{0, -1, 0, 2, 0, 4}));  // the first of a name wins
    // Bounds list the smallest x, y and z first, then the largest.
    EXPECT_EQ(shape.getMeshBounds(L"High"), (CloudShape::Bounds{1, 5, 1, 3, 6, 2}));
    // A mesh without vertices gives a box of zeros, which is still a result, unlike the unknown
    // name below.
    EXPECT_EQ(shape.getMeshBounds(L"Empty"), (CloudShape::Bounds{0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(shape.getMeshBounds(L"None"));
    EXPECT_TRUE(logs.contains(L"Attempting to access Cloud Shape bounds information for nonexistant mesh name None."));

    write("s/box.txt", "o Low\nv 0 0 0\n");
    CloudShape other;
    EXPECT_EQ(other.load((folder.path / "s/box.txt").string()), 0);  // kept, but empty
    EXPECT_EQ(other.getMeshCount(), 0u);
    EXPECT_TRUE(logs.contains(L"Attempting to load non-.obj file as cloud shape data."));
}

TEST_F(CloudTest, TablesShareKindsAndSlicesAndMeshBlocksCarryValues) {
    write("shape.obj", "o A\nv 0 0 0\nv 1 1 1\no B\nv 0 0 0\nv 2 2 2\n");
    const std::string model = (folder.path / "shape.obj").string();
    // Folder "1" is listed first: its mesh without density takes the one
    // read before it, across files.
    write("data/1/first.txt",
          cloud("First", model,
                mesh("A", "\t\t\tdensity = 7\n\t\t\tscale = 2\n\t\t\tspeed = 3\n", "\t\t\t\tt1.tga\n\t\t\t\tt2.tga\n") +
                    mesh("B", "", "\t\t\t\tt1.tga\n") +
                    mesh("A", "\t\t\tdensity = 50\n\t\t\tscale = 4\n", "\t\t\t\tt2.tga\n")));
    write("data/2/second.txt", cloud("Second", model, mesh("B", "", "\t\t\t\tt2.tga\n")));
    // This file lies directly in data and not in a subfolder, so its texture t3 must not reach the
    // texture table either.
    write("data/loose.txt", cloud("Loose", model, mesh("A", "", "\t\t\t\tt3.tga\n")));
    // Bare has no Meshes section and a model that does not exist; Plain has a mesh without
    // Textures. Both must stay in the library as types without meshes and must not make the load
    // fail.
    write("data/3/nomeshes.txt", "Bare\n{\n\tmodel = \"missing.obj\"\n}\n");
    write("data/4/notextures.txt", cloud("Plain", model, "\t\tA\n\t\t{\n\t\t\tdensity = 1\n\t\t}\n"));

    CloudLibrary library;
    ASSERT_TRUE(library.load(at("data")));
    ASSERT_EQ(library.getTypes().size(), 4u);  // the loose file is not read
    EXPECT_EQ(library.findType(L"Loose"), nullptr);
    const CloudType& first = *library.findType(L"First");
    ASSERT_NE(first.shape, nullptr);
    ASSERT_EQ(first.meshes.size(), 2u);
    // A listed twice: the second block's look joins, the first's numbers stay.
    EXPECT_EQ(first.meshes[0].name, L"A");
    EXPECT_EQ(first.meshes[0].density, 7);
    EXPECT_EQ(first.meshes[0].speed, 3.0f);
    // Kinds are numbered as new combinations turn up, after the null kind at 0: t1 at scale 2 is
    // 1, t2 at scale 2 is 2, and t2 at scale 4 from the second block is 3.
    EXPECT_EQ(first.meshes[0].kinds, (std::vector<uint32_t>{1, 2, 3}));
    // B gives no density and takes the 7 from the A block just before it.
    EXPECT_EQ(first.meshes[1].density, 7);
    EXPECT_EQ(first.meshes[1].kinds, (std::vector<uint32_t>{1}));  // same texture, scale and spin as A's first
    // The other file's B: density 50 carried over, texture t2 at scale 4.
    const CloudType& second = *library.findType(L"Second");
    EXPECT_EQ(second.meshes[0].density, 50);
    EXPECT_EQ(second.meshes[0].kinds, (std::vector<uint32_t>{3}));

    ASSERT_EQ(library.getTextureFiles().size(), 3u);  // null cloud, t1, t2
    EXPECT_EQ(library.getKinds().size(), 4u);
    // Texture index 2 is t2, since the null cloud takes index 0.
    EXPECT_EQ(library.getKinds()[3].textureIndex, 2);
    EXPECT_EQ(library.getKinds()[3].scale[1], 4.0f);
    // The null kind has scale 0. The records that pad a short upload use this kind.
    EXPECT_EQ(library.getKinds()[0].scale[0], 0.0f);

    EXPECT_EQ(library.findType(L"Bare")->shape, nullptr);
    EXPECT_TRUE(library.findType(L"Bare")->meshes.empty());
    EXPECT_TRUE(logs.contains(L"Missing Meshes section in cloud shape file"));
    EXPECT_TRUE(library.findType(L"Plain")->meshes.empty());
    EXPECT_TRUE(logs.contains(L"Missing texture section in cloud shape file"));
}

TEST_F(CloudTest, MissingOrBrokenFoldersGiveNoClouds) {
    CloudLibrary none;
    // A missing folder counts as a successful load with no types, whereas a file that does not
    // parse makes load return false.
    EXPECT_TRUE(none.load(at("absent")));
    EXPECT_TRUE(none.getTypes().empty());
    EXPECT_EQ(none.getKinds().size(), 1u);  // the null kind alone

    write("bad/1/broken.txt", "Broken\nmodel = \"x.obj\"\n");  // no opening brace
    CloudLibrary broken;
    EXPECT_FALSE(broken.load(at("bad")));
    EXPECT_TRUE(logs.contains(L"Failed to successfully parse "));
}

// The spawn and the per-frame upload without a device: the bookkeeping.
class CloudSpawnTest : public CloudTest {
protected:
    // Four types for four cases: Big has 100 particles a cloud, One has a single particle, Lost
    // names a mesh its shape does not have, and Shapeless names a model that does not exist. All
    // four load as types, and the last two matter when they are spawned.
    void SetUp() override {
        write("shape.obj", "o Box\nv -10 -2 -5\nv 10 2 5\n");
        const std::string model = (folder.path / "shape.obj").string();
        write("data/1/big.txt",
              cloud("Big", model, mesh("Box", "\t\t\tdensity = 100\n\t\t\tspeed = 2\n", "\t\t\t\tt.tga\n")));
        write("data/2/one.txt",
              cloud("One", model, mesh("Box", "\t\t\tdensity = 1\n\t\t\tspeed = 2\n", "\t\t\t\tt.tga\n")));
        write("data/3/lost.txt", cloud("Lost", model, mesh("Elsewhere", "\t\t\tdensity = 5\n", "\t\t\t\tt.tga\n")));
        write("data/4/shapeless.txt",
              cloud("Shapeless", "nothing.obj", mesh("Box", "\t\t\tdensity = 5\n", "\t\t\t\tt.tga\n")));
        // A fatal failure here keeps gtest from running the test body, so the tests can use the
        // library without checking it again.
        ASSERT_TRUE(library.load(at("data")));
    }
    // findType gives null for an unknown name and the null is added as it is, so pass names that
    // SetUp has written. The state points into the library and must not outlive it.
    SkyState stateOf(std::initializer_list<const wchar_t*> names) {
        SkyState s;
        s.name = L"Test";
        s.cloudHeight = 200;
        for (const wchar_t* n : names)
            s.cloudTypes.push_back(library.findType(n));
        return s;
    }

    CloudLibrary library;
    // The fixed seed gives the same sequence of random numbers in each run.
    std::mt19937 random{7};
};

TEST_F(CloudSpawnTest, FourHundredCloudsQueueAndReachTheRingInFrames) {
    CloudSystem clouds(library, nullptr);
    // 400 clouds of 100 particles make 40000. The first 128 are ready for the next frame and the
    // other 39872 wait in the queue.
    ASSERT_TRUE(clouds.spawn(stateOf({L"Big"}), {1000, 50, -300}, random));
    ASSERT_EQ(clouds.getFrameAdditions().size(), 128u);
    EXPECT_EQ(clouds.getPendingCount(), 39872u);
    // Around the camera at the state's height, inside the mesh box.
    for (const CloudParticleRecord& r : clouds.getFrameAdditions()) {
        // Positions are relative to the camera, so its x of 1000 does not show up in this range.
        EXPECT_LT(std::abs(r.position[0]), 1491.0f);
        // The state's height of 200, up to 60 either way, the box's half height of 2 and the
        // camera's 50 taken off give a range of 88 to 212. The 0.01 allows for rounding.
        EXPECT_GT(r.position[1], 200 - 60 - 2 - 50 - 0.01f);
        EXPECT_LT(r.position[1], 200 + 60 + 2 - 50 + 0.01f);
        EXPECT_LE(std::abs(r.offset[2]), 5.0f);
        EXPECT_EQ(r.velocity[2], 2.0f);
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.fade, 0.01f);
    }
    int frames = 0;
    // A frame uploads the current additions and then takes the next batch from the queue, so the
    // loop ends when the queue has run dry.
    while (!clouds.getFrameAdditions().empty()) {
        clouds.frame(0.016f, {1000, 50, -300}, glm::mat4(1.0f), {});
        ++frames;
        // 128 uploads of 128 fill the 16384 places exactly, which brings the next index back to 0.
        if (frames == 128)
            EXPECT_EQ(clouds.getNextParticleIndex(), 0u);  // the ring wrapped
    }
    // 312 full batches carry 39936 particles, and the 64 left over need one more frame.
    EXPECT_EQ(frames, 313);  // 40000 / 128, the last frame padded
    // Padding takes up places in the ring too: 313 * 128 is 40064, and less two rounds of 16384
    // that is 7296.
    EXPECT_EQ(clouds.getNextParticleIndex(), (313u * 128u) % 16384u);
    clouds.frame(0.016f, {1000, 50, -300}, glm::mat4(1.0f), {});
    EXPECT_EQ(clouds.getNextParticleIndex(), (313u * 128u) % 16384u);  // nothing added, nothing moved
}

TEST_F(CloudSpawnTest, AFewParticlesArePaddedToAFullUpload) {
    CloudSystem clouds(library, nullptr);
    // The last argument sets the number of clouds, and One has one particle a cloud, so three real
    // records are expected.
    ASSERT_TRUE(clouds.spawn(stateOf({L"One"}), {0, 0, 0}, random, 3));
    clouds.frame(0.016f, {0, 0, 0}, glm::mat4(1.0f), {});
    ASSERT_EQ(clouds.getUploaded().size(), 128u);
    EXPECT_EQ(clouds.getUploaded()[2].kind, 1);
    // Entries 0 to 2 are the real particles; from 3 on the upload is padding of the null kind.
    EXPECT_EQ(clouds.getUploaded()[3].kind, 0);
    EXPECT_EQ(clouds.getUploaded()[127].extra[0], 0.05f);
    // The index moves by the whole upload, not by the three real particles.
    EXPECT_EQ(clouds.getNextParticleIndex(), 128u);
}

// No shape, no box of the mesh's name: the cloud is skipped, not a crash.
TEST_F(CloudSpawnTest, CloudsWithoutShapeOrBoundsAreSkipped) {
    CloudSystem clouds(library, nullptr);
    // Skipping the clouds still counts as a successful spawn. The false below is for a state that
    // lists no cloud types.
    EXPECT_TRUE(clouds.spawn(stateOf({L"Lost", L"Shapeless"}), {0, 0, 0}, random));
    EXPECT_TRUE(clouds.getFrameAdditions().empty());
    EXPECT_EQ(clouds.getPendingCount(), 0u);
    EXPECT_FALSE(clouds.spawn(stateOf({}), {0, 0, 0}, random));
    EXPECT_TRUE(logs.contains(L"No 3D clouds specified for current sky state: Test."));
}

// Depth 0 at the near plane and 1 at the far one, as the renderer clips.
TEST_F(CloudSpawnTest, TheProjectionUsesTheRenderersDepthRange) {
    CloudSystem clouds(library, nullptr);
    FrameView view;
    view.width = 1600;
    view.height = 900;
    view.nearPlane = 0.5f;
    view.fov = 60;
    clouds.initialize(view);
    const glm::mat4& p = clouds.getProjection();
    // The camera looks along -z, so points ahead of it have a negative z. Dividing by w gives the
    // depth; a projection made for a range of -1 to 1 would put the near point at -1.
    const glm::vec4 nearPoint = p * glm::vec4(0, 0, -0.5f, 1), farPoint = p * glm::vec4(0, 0, -1500, 1);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
    // The fov is the full vertical angle in degrees, so half of it goes into the tangent: 1 / tan
    // 30° is about 1.732. Across the width this shrinks by 900 / 1600 to about 0.974.
    EXPECT_NEAR(p[1][1], 1.0f / std::tan(glm::radians(30.0f)), 1e-5f);
    EXPECT_NEAR(p[0][0], p[1][1] * 900.0f / 1600.0f, 1e-5f);
}

TEST_F(CloudTest, SkyStatesNameTheirCloudTypes) {
    write("shape.obj", "o A\nv 0 0 0\n");
    write("data/1/a.txt", cloud("Puffy", (folder.path / "shape.obj").string(), mesh("A", "", "\t\t\t\tt.tga\n")));
    write("sky.txt",
          "Sky\n{\nSkyStates\n{\n\tNormal\n\t{\n\t\tValues\n\t\t{\n\t\t\tcloudHeight = 150\n"
          "\t\t\tCloudTypes\n\t\t\t{\n\t\t\t\tPuffy\n\t\t\t\tMissing\n\t\t\t}\n\t\t}\n\t}\n}\n"
          "StartingState\n{\n\tNormal\n}\n}\n");
    Renderer renderer;
    Sky sky(renderer);
    sky.initialize(at("sky.txt"), at("data"));
    // Puffy is defined in the data folder and Missing is not. The unknown name is logged and left
    // out, so the list holds no null entry.
    ASSERT_EQ(sky.getStartingState()->cloudTypes.size(), 1u);
    // The state points at the library's own entry and not at a copy, so the library has to stay in
    // place while the state is in use.
    EXPECT_EQ(sky.getStartingState()->cloudTypes[0], sky.getCloudLibrary().findType(L"Puffy"));
    EXPECT_TRUE(logs.contains(L"Couldn't find cloud type Missing while loading sky state."));

    // Without a cloud folder the sky still has its states, and no clouds.
    Renderer other;
    Sky bare(other);
    bare.initialize(at("sky.txt"), at("no clouds here"));
    EXPECT_TRUE(bare.isInitialized());
    // The file describes one state, Normal, yet the sky holds two, so the count does not match the
    // file's list.
    EXPECT_EQ(bare.getStates().size(), 2u);
    EXPECT_TRUE(bare.getStartingState()->cloudTypes.empty());
    // Drawing has to get through with no clouds at all, and must not queue any.
    bare.drawClouds();
    EXPECT_EQ(bare.getClouds()->getPendingCount() + bare.getClouds()->getFrameAdditions().size(), 0u);
}

}
