#include "ModelFixtures.h"
#include "models/Animation.h"
#include "models/FBXImporter.h"
#include "models/FbxDocument.h"
#include "models/FbxSceneReader.h"
#include "models/RawAnimatedMeshData.h"
#include "support/LogCapture.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

TEST(FbxReader, BinaryAndAsciiFormsGiveTheSameMesh) {
    for (const char* name : {"quad_skinned.fbx", "quad_skinned_ascii.fbx"}) {
        SCOPED_TRACE(name);
        FBXImporter importer;
        ASSERT_TRUE(importer.open(fixture(name)));
        EXPECT_TRUE(importer.has(MeshImporter::kAnimatedMesh));
        EXPECT_TRUE(importer.has(MeshImporter::kAnimation));
        RawAnimatedMeshData raw;
        ASSERT_TRUE(importer.loadAnimatedMesh(raw));
        EXPECT_EQ(raw.checkConsistency(), "");
        ASSERT_EQ(raw.skeleton.boneCount, 2);
        EXPECT_EQ(raw.skeleton.bones[0].name, "Hips");
        EXPECT_EQ(raw.skeleton.bones[0].parent, 0);
        EXPECT_EQ(raw.skeleton.bones[1].parent, 0);
        // Spine's bind pose undoes its link translation of one unit up.
        EXPECT_FLOAT_EQ(raw.skeleton.inverseBindPoses[1][3][1], -1.0f);
        ASSERT_EQ(raw.submeshes.size(), 1u);
        EXPECT_EQ(raw.submeshes[0].name, L"Body");
        // Six control points; points 1 and 2 are used with a second UV index.
        EXPECT_EQ(raw.vertices.size(), 8u);
        EXPECT_EQ(raw.indices.size(), 12u);  // two quads, two triangles each
        // The duplicate of point 1 shares its position and weights.
        EXPECT_EQ(raw.vertices[6].position, raw.vertices[1].position);
        EXPECT_EQ(raw.vertices[6].weights, raw.vertices[1].weights);
        EXPECT_NE(raw.vertices[6].uv, raw.vertices[1].uv);
        EXPECT_FLOAT_EQ(raw.vertices[1].weights[0], 0.5f);
        EXPECT_EQ(raw.vertices[1].bones[1], 1);
        EXPECT_FLOAT_EQ(raw.vertices[6].material, 1.0f);  // second material met
        EXPECT_FLOAT_EQ(raw.vertices[3].uv.y, 0.0f);      // v flipped: 1 - 1

        Animation clip;
        ASSERT_TRUE(importer.loadAnimation(clip));
        EXPECT_EQ(clip.getName(), L"Wave");
        EXPECT_EQ(clip.getKeyCount(), 10);
        EXPECT_NEAR(clip.getDuration(), 9.0 / 30.0, 1e-6);
        EXPECT_EQ(clip.getChannel(0), nullptr);
        glm::quat end = clip.sample(9.0f / 30.0f, 1).rotation;
        glm::quat expected = glm::quat(glm::vec3(0, 0, 81.0f * 0.017453292f));
        EXPECT_NEAR(end.z, expected.z, 1e-5f);
    }
}

TEST(FbxReader, ClipOnlyFileResamplesAndChecksKeys) {
    LogCapture log;
    FBXImporter importer;
    ASSERT_TRUE(importer.open(fixture("clip_only.fbx")));
    EXPECT_FALSE(importer.has(MeshImporter::kAnimatedMesh));
    EXPECT_TRUE(importer.has(MeshImporter::kAnimation));
    ASSERT_TRUE(importer.buildSkeleton());
    const SkeletonData& s = *importer.getSkeleton();
    ASSERT_EQ(s.boneCount, 4);
    const char* order[] = {"Hips", "Spine", "Head", "LegL"};  // depth first
    const int32_t parents[] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.bones[size_t(i)].name, order[i]);
        EXPECT_EQ(s.bones[size_t(i)].parent, parents[i]);
    }
    Animation clip;
    ASSERT_TRUE(importer.loadAnimation(clip));
    // Hips: 5 keys at 15 fps become 9 at 30 fps, halfway values in between.
    ASSERT_NE(clip.getChannel(0), nullptr);
    EXPECT_EQ(clip.getChannel(0)->keys.size(), 9u);
    EXPECT_FLOAT_EQ(clip.getChannel(0)->keys[1].translation.x, 0.5f);
    EXPECT_EQ(clip.getKeyCount(), 9);
    // Spine and Head have no keys and LegL is refused: they leave the
    // reference (Hips) standing, so the clip still plays.
    EXPECT_FLOAT_EQ(clip.sample(1.0f / 30.0f, 0).translation.x, 0.5f);
    // LegL: 9 rotation keys against 5 translation keys: warned, no keys.
    EXPECT_EQ(clip.getChannel(3), nullptr);
    EXPECT_TRUE(log.contains(L"Animation on bone LegL has an inconsistent number"));
}

TEST(FbxReader, BlendShapeFilesGatherTargets) {
    for (const char* name : {"blend_shape.fbx", "blend_shape_binary.fbx"}) {
        SCOPED_TRACE(name);
        FBXImporter importer;
        ASSERT_TRUE(importer.open(fixture(name)));
        RawAnimatedMeshData raw;
        ASSERT_TRUE(importer.loadAnimatedMesh(raw));
        ASSERT_EQ(raw.submeshes.size(), 3u);
        std::vector<RawMorphData> morphs;
        ASSERT_TRUE(importer.loadMorphData(raw, morphs));
        ASSERT_EQ(morphs.size(), 1u);
        const RawMorphData& m = morphs[0];
        EXPECT_EQ(m.meshName, L"Face");
        EXPECT_EQ(m.targetCount, 2);  // the one-letter target is dropped
        ASSERT_EQ(m.channels.size(), 1u);
        ASSERT_EQ(m.channels[0].targets.size(), 2u);
        EXPECT_FLOAT_EQ(m.channels[0].targets[0].first, 0.5f);
        EXPECT_EQ(m.channels[0].name, L"SmileHalf");
        // Target 2 (Smile) is the base lifted by one.
        EXPECT_FLOAT_EQ(m.targetGeometry[3 + 2].py, 2.0f);
        EXPECT_TRUE(raw.plainSubmeshes(morphs).empty());

        std::vector<Animation*> clips;
        ASSERT_TRUE(importer.loadAnimations(clips));
        ASSERT_EQ(clips.size(), 1u);
        ASSERT_EQ(clips[0]->morphCurves().size(), 1u);
        EXPECT_FLOAT_EQ(clips[0]->morphCurves()[0].sample(0, 0.5f), 0.5f);
        EXPECT_DOUBLE_EQ(clips[0]->getDuration(), 1.0);
        for (Animation* c : clips)
            delete c;
    }
}

TEST(FbxReader, MalformedFilesAreRefusedWithAReason) {
    std::string good = bytesOf(fixture("quad_skinned.fbx"));
    std::string ascii = bytesOf(fixture("blend_shape.fbx"));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 27)},
        {"cut in a record", good.substr(0, good.size() / 2)},
        {"unclosed ASCII block", ascii.substr(0, ascii.size() - 3)},
        {"binary noise", std::string("Kaydara FBX Binary  \0\x1a\0\x4c\x1d\0\0", 27) + std::string(40, '\xff')},
    };
    for (const Case& c : cases) {
        FbxDocument doc;
        EXPECT_FALSE(doc.parse(c.bytes)) << c.what << " " << c.bytes.size();
        EXPECT_FALSE(doc.error().empty()) << c.what;
    }
    // A compressed array claiming four billion elements is refused before allocating.
    std::string huge = good;
    size_t at = huge.find("Vertices");
    ASSERT_NE(at, std::string::npos);
    huge[at + 9] = '\xff', huge[at + 10] = '\xff', huge[at + 11] = '\xff', huge[at + 12] = '\xff';
    FbxDocument doc;
    EXPECT_FALSE(doc.parse(huge));
}

TEST(FbxReader, MissingFileIsALogLine) {
    LogCapture log;
    FBXImporter importer;
    EXPECT_FALSE(importer.open(fixture("nothing_here.fbx")));
    EXPECT_TRUE(log.contains(L"could not be found"));
    EXPECT_FALSE(importer.has(MeshImporter::kStaticMesh));
}
