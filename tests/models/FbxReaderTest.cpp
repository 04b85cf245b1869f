/*
 * Reads .fbx files and short ASCII documents written in the tests, and checks the records that
 * come out. Data passes from FbxDocument, which parses binary or ASCII text, through
 * FbxSceneReader, which gathers scene facts and converts axes and units, to FBXImporter, which
 * builds meshes, skeletons, clips and morph targets. Most tests enter at the importer; those on
 * malformed input, axis settings and clip length call the lower stages directly to see which one
 * refuses. An importer has to open its file before it is asked for data.
 */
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
    // One set of expectations runs over both encodings, so a difference between the binary and the
    // ASCII parser shows up as a failure traced to one file name.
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
        // A root bone names itself as parent, so 0 here means no parent, while for bone 1 it means
        // Hips. Code that walks up the chain has to stop when a bone is its own parent.
        EXPECT_EQ(raw.skeleton.bones[0].parent, 0);
        EXPECT_EQ(raw.skeleton.bones[1].parent, 0);
        // Spine's bind pose undoes its link translation of one unit up.
        EXPECT_FLOAT_EQ(raw.skeleton.inverseBindPoses[1][3][1], -1.0f);
        // The vertex numbers below rest on the layout: control points keep their own indices 0 to
        // 5, and the copies made for a second UV index follow as 6 and 7.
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
        // Ten keys at 30 frames a second enclose nine intervals, so the clip lasts 9 / 30 = 0.3
        // seconds and not 10 / 30.
        EXPECT_NEAR(clip.getDuration(), 9.0 / 30.0, 1e-6);
        // Hips carries no keys and so has no channel at all. The key count and duration above must
        // therefore come from another bone.
        EXPECT_EQ(clip.getChannel(0), nullptr);
        glm::quat end = clip.sample(9.0f / 30.0f, 1).rotation;
        // The constant turns degrees into radians. A turn of 81 degrees about z has a quaternion z
        // of sin(40.5 degrees), about 0.649, and that component is the one compared.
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
    // With no mesh in the file, no mesh load builds the skeleton, so it is asked for explicitly
    // before getSkeleton is dereferenced.
    ASSERT_TRUE(importer.buildSkeleton());
    const SkeletonData& s = *importer.getSkeleton();
    ASSERT_EQ(s.boneCount, 4);
    const char* order[] = {"Hips", "Spine", "Head", "LegL"};  // depth first
    // Depth-first order puts a parent before its children: Head follows Spine and points to index
    // 1, and LegL comes last although it hangs directly from Hips at index 0.
    const int32_t parents[] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.bones[size_t(i)].name, order[i]);
        EXPECT_EQ(s.bones[size_t(i)].parent, parents[i]);
    }
    Animation clip;
    ASSERT_TRUE(importer.loadAnimation(clip));
    // Hips: 5 keys at 15 fps become 9 at 30 fps, halfway values in between.
    ASSERT_NE(clip.getChannel(0), nullptr);
    // Five keys at 15 frames a second span 4 / 15 = 8 / 30 seconds, which takes nine keys at 30
    // frames a second, counting both ends.
    EXPECT_EQ(clip.getChannel(0)->keys.size(), 9u);
    EXPECT_FLOAT_EQ(clip.getChannel(0)->keys[1].translation.x, 0.5f);
    // The clip's key count equals that of the Hips channel, the one bone here whose keys are
    // accepted.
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
        // The morph data is matched against the mesh record, so loadAnimatedMesh has to fill raw
        // first.
        ASSERT_TRUE(importer.loadMorphData(raw, morphs));
        ASSERT_EQ(morphs.size(), 1u);
        const RawMorphData& m = morphs[0];
        EXPECT_EQ(m.meshName, L"Face");
        EXPECT_EQ(m.targetCount, 2);  // the one-letter target is dropped
        ASSERT_EQ(m.channels.size(), 1u);
        ASSERT_EQ(m.channels[0].targets.size(), 2u);
        // The first member of a target pair is the point along the channel where that shape
        // applies in full. The in-between shape sits at half, so 0.5 has to come before the final
        // one.
        EXPECT_FLOAT_EQ(m.channels[0].targets[0].first, 0.5f);
        EXPECT_EQ(m.channels[0].name, L"SmileHalf");
        // Target 2 (Smile) is the base lifted by one.
        EXPECT_FLOAT_EQ(m.targetGeometry[3 + 2].py, 2.0f);
        // Passing the morphs in leaves no submesh counted as plain, although there are three
        // submeshes and one morph record.
        EXPECT_TRUE(raw.plainSubmeshes(morphs).empty());

        // loadAnimations fills the list with raw pointers that the caller owns, so the loop at the
        // end deletes them in each round.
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
    // The bad inputs are cut from good fixtures, so each is valid up to the point of damage. The
    // first 27 bytes are the whole header of a binary file, which leaves a document with no
    // records.
    std::string good = bytesOf(fixture("quad_skinned.fbx"));
    std::string ascii = bytesOf(fixture("blend_shape.fbx"));
    // The noise case gives its literal an explicit length of 27 because it contains zero bytes, at
    // which a plain C string would end.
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
        // A new document for each case keeps an error text from an earlier one from satisfying the
        // check.
        FbxDocument doc;
        EXPECT_FALSE(doc.parse(c.bytes)) << c.what << " " << c.bytes.size();
        EXPECT_FALSE(doc.error().empty()) << c.what;
    }
    // A compressed array claiming four billion elements is refused before allocating.
    std::string huge = good;
    size_t at = huge.find("Vertices");
    ASSERT_NE(at, std::string::npos);
    // In a binary file the record name is followed by a one-byte type code and then the 32-bit
    // element count. The name Vertices is 8 bytes long, so the type is at + 8 and the count fills
    // at + 9 to at + 12. Four 0xff bytes make it 4294967295.
    huge[at + 9] = '\xff', huge[at + 10] = '\xff', huge[at + 11] = '\xff', huge[at + 12] = '\xff';
    FbxDocument doc;
    EXPECT_FALSE(doc.parse(huge));
}

TEST(FbxReader, MissingFileIsALogLine) {
    LogCapture log;
    FBXImporter importer;
    EXPECT_FALSE(importer.open(fixture("nothing_here.fbx")));
    EXPECT_TRUE(log.contains(L"could not be found"));
    // The importer stays usable after a failed open and reports no content instead of needing a
    // scene to ask.
    EXPECT_FALSE(importer.has(MeshImporter::kStaticMesh));
}

namespace {
// Holds the loaded records apart from the importer, which is a local of loadArm and is gone when
// it returns.
struct LoadedArm {
    RawAnimatedMeshData raw;
    Animation clip;
};
// Returns void because the ASSERT macros leave a function with a plain return. A failure ends just
// this helper and not the calling test, so callers check the vertex count before they index.
void loadArm(const std::string& name, LoadedArm& out) {
    FBXImporter importer;
    ASSERT_TRUE(importer.open(fixture(name)));
    ASSERT_TRUE(importer.loadAnimatedMesh(out.raw));
    ASSERT_TRUE(importer.loadAnimation(out.clip));
}
// The tolerance is on the length of the difference vector, not on each component. Both points are
// printed, since the length alone would not show which axis is off.
void expectNear(const glm::vec3& a, const glm::vec3& b, float tolerance, const char* what) {
    EXPECT_LT(glm::length(a - b), tolerance) << what << " (" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                             << b.x << ", " << b.y << ", " << b.z << ")";
}
}  // namespace

// The same arm written Z up in metres, mirrored in inches, and with a pivot
// set (pre-rotation, offsets, pivots, another rotation order) loads to the
// geometry, bind poses and clip of the file written in the content's axes.
TEST(FbxReader, OtherAxesUnitsAndPivotsLoadToTheSamePose) {
    LoadedArm reference;
    loadArm("arm_content_axes.fbx", reference);
    // Guards the reads of fixed indices that follow, and the loops below, which take their bounds
    // from matching sizes.
    ASSERT_EQ(reference.raw.vertices.size(), 6u);
    // The reference reads as written.
    EXPECT_EQ(reference.raw.vertices[4].position, glm::vec3(2.0f, 0.0f, 1.5f));
    ASSERT_NE(reference.clip.getChannel(0), nullptr);
    expectNear(reference.clip.getChannel(0)->keys[5].translation, glm::vec3(0.5f, 2.25f, -1.5f), 1e-5f, "hips");

    for (const char* name : {"arm_z_up_metres.fbx", "arm_mirrored_inches.fbx", "arm_pivots.fbx"}) {
        SCOPED_TRACE(name);
        LoadedArm arm;
        loadArm(name, arm);
        ASSERT_EQ(arm.raw.vertices.size(), reference.raw.vertices.size());
        // Index equality also covers the winding: a mirror turns triangles inside out, so the
        // mirrored file matches only if its corner order has been turned back.
        EXPECT_EQ(arm.raw.indices, reference.raw.indices);
        for (size_t i = 0; i < arm.raw.vertices.size(); ++i) {
            const AnimatedMeshVertex &a = arm.raw.vertices[i], &b = reference.raw.vertices[i];
            expectNear(a.position, b.position, 1e-4f, "position");
            expectNear(a.normal, b.normal, 1e-4f, "normal");
            // Tangents get a tolerance ten times wider than positions and normals.
            expectNear(a.tangent, b.tangent, 1e-3f, "tangent");
            EXPECT_EQ(a.uv, b.uv);
            EXPECT_EQ(a.weights, b.weights);
        }
        // Compares the matrices column by column. Narrowing to vec3 leaves out the bottom row, and
        // column 3 holds the translation.
        for (size_t bone = 0; bone < 2; ++bone)
            for (int c = 0; c < 4; ++c)
                expectNear(glm::vec3(arm.raw.skeleton.inverseBindPoses[bone][c]),
                           glm::vec3(reference.raw.skeleton.inverseBindPoses[bone][c]), 1e-4f, "bind pose");
        EXPECT_EQ(arm.raw.skeleton.rootTransform, reference.raw.skeleton.rootTransform);

        // Converted files have their curves rebaked frame by frame, so an equal count shows that
        // the rebake neither adds nor loses a key at the ends.
        EXPECT_EQ(arm.clip.getKeyCount(), reference.clip.getKeyCount());
        EXPECT_NEAR(arm.clip.getDuration(), reference.clip.getDuration(), 1e-6);
        for (size_t bone = 0; bone < 2; ++bone) {
            const AnimationChannel* a = arm.clip.getChannel(bone);
            const AnimationChannel* b = reference.clip.getChannel(bone);
            ASSERT_TRUE(a && b);
            ASSERT_EQ(a->keys.size(), b->keys.size());
            for (size_t k = 0; k < a->keys.size(); ++k) {
                SCOPED_TRACE("bone " + std::to_string(bone) + " key " + std::to_string(k));
                expectNear(a->keys[k].translation, b->keys[k].translation, 1e-4f, "translation");
                expectNear(a->keys[k].scale, b->keys[k].scale, 1e-4f, "scale");
                // A quaternion and its negative are the same rotation, so the sign of the dot
                // product is dropped. A value of 0.99999 allows a turn of about half a degree
                // between the two.
                EXPECT_GT(std::abs(glm::dot(a->keys[k].rotation, b->keys[k].rotation)), 0.99999f);
                EXPECT_NEAR(a->keys[k].time, b->keys[k].time, 1e-6f);
            }
        }
    }
}

// Axis settings that are not three distinct axes, and a unit out of range,
// are warned about and the file is read as it stands.
TEST(FbxReader, MalformedAxisSettingsAreReadAsTheContentsOwn) {
    // The settings are pasted into one small document whose first point is (1, 2, 3). The first
    // case is well formed and shows a real conversion: z is up and the front is negative y, so y
    // takes 3, z takes -2, and a factor of 100 gives (100, 300, -200). The others must leave the
    // point alone. A null warning means that neither message may appear.
    struct Case {
        const char* settings;
        glm::vec3 point;
        const wchar_t* warning;
    } cases[] = {
        {R"(P: "UpAxis", "int", "Integer", "", 2
            P: "FrontAxis", "int", "Integer", "", 1
            P: "FrontAxisSign", "int", "Integer", "", -1
            P: "UnitScaleFactor", "double", "Number", "", 100.0)",
         {100.0f, 300.0f, -200.0f}, nullptr},
        {R"(P: "UpAxis", "int", "Integer", "", 1
            P: "FrontAxis", "int", "Integer", "", 1)",
         {1.0f, 2.0f, 3.0f}, L"not three distinct axes"},
        {R"(P: "CoordAxis", "int", "Integer", "", 7)", {1.0f, 2.0f, 3.0f}, L"not three distinct axes"},
        {R"(P: "UnitScaleFactor", "double", "Number", "", -5.0)", {1.0f, 2.0f, 3.0f}, L"unit scale is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Made anew for each case, so a warning logged by one cannot satisfy or spoil the check of
        // the next.
        LogCapture log;
        // A negative polygon index closes the polygon and stores the bitwise complement, so -3
        // stands for point 2 and the list is a single triangle. The connections hang the model
        // from the scene root, 0, and the geometry from the model.
        std::string text = std::string("; FBX 7.4.0 project file\nGlobalSettings:  {\n Properties70:  {\n") +
                           c.settings +
                           "\n }\n}\nObjects:  {\n Model: 1, \"Model::Body\", \"Mesh\" {\n }\n"
                           " Geometry: 2, \"Geometry::Body\", \"Mesh\" {\n  Vertices: *9 {\n   a: 1,2,3,0,0,0,1,1,1\n"
                           "  }\n  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n}\n"
                           "Connections:  {\n C: \"OO\",1,0\n C: \"OO\",2,1\n}\n";
        FbxDocument doc;
        ASSERT_TRUE(doc.parse(text)) << doc.error();
        FbxSceneFacts facts;
        std::string error;
        ASSERT_TRUE(FbxSceneReader::read(doc, facts, error)) << error;
        ASSERT_EQ(facts.meshes.size(), 1u);
        expectNear(glm::vec3(facts.meshes[0].controlPoints[0]), c.point, 1e-4f, "control point");
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning));
        else
            EXPECT_EQ(log.count(L"not three distinct axes") + log.count(L"unit scale is out of range"), 0);
    }
}

// Converting a scene rebakes its curves frame by frame: a clip whose keys
// span years is refused rather than allocated.
TEST(FbxReader, ConvertedClipsOfAbsurdLengthAreRefused) {
    // Two keys keep the text tiny while the span is huge: at FBX's 46186158000 ticks a second the
    // second key lies 100 million seconds in, which would be three billion frames at 30 a second.
    // The axis settings are essential, since they make the scene need converting and so rebaking.
    std::string text =
        "; FBX 7.4.0 project file\nGlobalSettings:  {\n Properties70:  {\n"
        "  P: \"UpAxis\", \"int\", \"Integer\", \"\", 2\n  P: \"FrontAxis\", \"int\", \"Integer\", \"\", 1\n }\n}\n"
        "Objects:  {\n Model: 1, \"Model::Hips\", \"LimbNode\" {\n }\n"
        " AnimationStack: 2, \"AnimStack::Take\", \"\" {\n }\n AnimationLayer: 3, \"AnimLayer::Base\", \"\" {\n }\n"
        " AnimationCurveNode: 4, \"AnimCurveNode::R\", \"\" {\n }\n"
        " AnimationCurve: 5, \"AnimCurve::\", \"\" {\n  KeyTime: *2 {\n   a: 0,4618615800000000000\n  }\n"
        "  KeyValueFloat: *2 {\n   a: 0,90\n  }\n }\n}\n"
        "Connections:  {\n C: \"OO\",1,0\n C: \"OO\",3,2\n C: \"OO\",4,3\n C: \"OP\",4,1,\"Lcl Rotation\"\n"
        " C: \"OP\",5,4,\"d|X\"\n}\n";
    FbxDocument doc;
    // Parsing has to succeed: the document is well formed, and the refusal must come from the
    // scene reader with its own error text.
    ASSERT_TRUE(doc.parse(text)) << doc.error();
    FbxSceneFacts facts;
    std::string error;
    EXPECT_FALSE(FbxSceneReader::read(doc, facts, error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}
