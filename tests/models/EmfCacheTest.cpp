/*
 * Exercises the .emf cache from conversion to loading. The .fbx fixtures are copied into a
 * temporary folder, converted, and read back through EmfImporter or MeshLoadRoute, and the result
 * is compared with a direct read of the source. The load route takes its caching switch from the
 * configuration published in EngineGlobals, so a test must publish one before loading and withdraw
 * it before that object dies. File write times matter too: tests set them by hand to make a cache
 * file count as current. A last test feeds damaged files of both formats through the same
 * importers.
 */
#include "ModelFixtures.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "models/Animation.h"
#include "models/EmfCache.h"
#include "models/EmfImporter.h"
#include "models/EmfWriter.h"
#include "models/FBXImporter.h"
#include "models/MeshLoadRoute.h"
#include "models/RawAnimatedMeshData.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Works on a copy because the cache file is written beside its source; converting the fixture
// itself would leave files in the fixture folder. copy_file throws if the target already exists,
// so a name can be copied once per folder.
std::string copyFixture(const TempFolder& folder, const std::string& name) {
    fs::path to = folder.path / name;
    fs::copy_file(fixture(name), to);
    return to.string();
}
// The flags are the first byte of the file. Empty content gives 0xff instead of 0, so it cannot be
// mistaken for a header whose flags are all clear.
uint8_t flagsOf(const std::string& emf) {
    std::string b = bytesOf(emf);
    return b.empty() ? 0xff : uint8_t(b[0]);
}

// Publishes a configuration with caching on or off for one test.
struct CachingConfig {
    // Starts from the built-in defaults, so caching is the one setting a test changes.
    // EngineGlobals receives a bare pointer to the member, so the object has to stay in scope for
    // as long as anything loads through the route.
    explicit CachingConfig(bool on) : config(GameConfig::DefaultsOnly{}) {
        config.useEmfCaching = on;
        EngineGlobals::getInstance()->gameConfig = &config;
    }
    // A destructor body runs before the members are destroyed, so the global pointer is cleared
    // while config is still alive.
    ~CachingConfig() { EngineGlobals::getInstance()->gameConfig = nullptr; }
    GameConfig config;
};
}  // namespace

TEST(EmfCache, PathsAndExtensions) {
    // Only the extension is replaced and its case is ignored, while the folder and the case of the
    // base name are kept.
    EXPECT_EQ(EmfCache::emfPathFor("a/model.fbx"), "a/model.emf");
    EXPECT_EQ(EmfCache::emfPathFor("MODEL.FBX"), "MODEL.emf");
    testing::internal::CaptureStdout();
    // An extension that merely begins with fbx is refused, and the reason goes to stdout rather
    // than the log, hence the capture. GoogleTest allows one stdout capture at a time, so each
    // CaptureStdout needs its GetCapturedStdout before the next.
    EXPECT_FALSE(EmfCache::convertFbxToEmf("model.fbxz"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("needs to be in the FBX file format"), std::string::npos);
    EXPECT_EQ(MeshLoadRoute::createImporterFor("x.obj"), nullptr);
    EXPECT_NE(MeshLoadRoute::createImporterFor("x.FbX"), nullptr);
}

TEST(EmfCache, RoundTripEqualsTheSourceRecords) {
    TempFolder folder;
    std::string source = copyFixture(folder, "quad_skinned.fbx");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(EmfCache::convertFbxToEmf(source));
    testing::internal::GetCapturedStdout();
    std::string emf = EmfCache::emfPathFor(source);
    EXPECT_EQ(flagsOf(emf), EmfWriter::kAnimatedMesh | EmfWriter::kAnimation);

    // The expected records come from a second, direct read of the same source, so the comparison
    // is between two load paths and not against numbers written into the test.
    FBXImporter fbx;
    ASSERT_TRUE(fbx.open(source));
    RawAnimatedMeshData expected;
    ASSERT_TRUE(fbx.loadAnimatedMesh(expected));
    Animation expectedClip;
    ASSERT_TRUE(fbx.loadAnimation(expectedClip));

    EmfImporter cache;
    ASSERT_TRUE(cache.open(emf));
    RawAnimatedMeshData raw;
    ASSERT_TRUE(cache.loadAnimatedMesh(raw));
    // The sizes must match before memcmp runs, since it reads raw.vertices.size() * 92 bytes from
    // both arrays and would run past a shorter one.
    ASSERT_EQ(raw.vertices.size(), expected.vertices.size());
    EXPECT_EQ(std::memcmp(raw.vertices.data(), expected.vertices.data(), raw.vertices.size() * 92), 0);
    EXPECT_EQ(raw.indices, expected.indices);
    ASSERT_EQ(raw.submeshes.size(), 1u);
    EXPECT_EQ(raw.submeshes[0].name, expected.submeshes[0].name);
    EXPECT_EQ(raw.submeshes[0].indexCount, expected.submeshes[0].indexCount);
    EXPECT_EQ(raw.skeleton.boneIndexByName, expected.skeleton.boneIndexByName);
    // Matrices are compared with ==, not within a tolerance: the cache has to give back the same
    // float values, without rounding.
    EXPECT_EQ(raw.skeleton.inverseBindPoses, expected.skeleton.inverseBindPoses);
    EXPECT_EQ(raw.skeleton.rootTransform, expected.skeleton.rootTransform);
    EXPECT_EQ(raw.skeleton.bones[1].name, "Spine");

    Animation clip;
    ASSERT_TRUE(cache.loadAnimation(clip));
    EXPECT_EQ(clip.getKeyCount(), expectedClip.getKeyCount());
    EXPECT_EQ(clip.getDuration(), expectedClip.getDuration());
    EXPECT_EQ(clip.getReferenceBone(), expectedClip.getReferenceBone());
    ASSERT_NE(clip.getChannel(0), nullptr);  // the empty slot is stored as an empty channel
    EXPECT_TRUE(clip.getChannel(0)->keys.empty());
    EXPECT_EQ(clip.sample(0.2f, 1).rotation, expectedClip.sample(0.2f, 1).rotation);
    // The clip's name does not survive the cache. The load route test below relies on this to tell
    // a cached clip from one read from the source.
    EXPECT_TRUE(clip.getName().empty());
}

TEST(EmfCache, FlagsFollowWhatTheSourceHolds) {
    TempFolder folder;
    struct Case {
        const char* name;
        uint8_t flags;
        // Expected value of the header field at byte 12, or -1 where the position depends on the
        // size of the mesh section and is not compared. A file holding just a clip has it at 16,
        // directly after the 16-byte header.
        int32_t animationOffset;
    } cases[] = {
        {"clip_only.fbx", EmfWriter::kAnimation, 16},
        {"blend_shape.fbx", EmfWriter::kAnimatedMesh | EmfWriter::kAnimation, -1},
    };
    for (const Case& c : cases) {
        std::string source = copyFixture(folder, c.name);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(EmfCache::convertFbxToEmf(source)) << c.name;
        testing::internal::GetCapturedStdout();
        std::string b = bytesOf(EmfCache::emfPathFor(source));
        // Guards both the flag byte and the four bytes read at offset 12; a shorter file ends the
        // test here.
        ASSERT_GE(b.size(), 16u);
        EXPECT_EQ(uint8_t(b[0]), c.flags) << c.name;
        int32_t offset;
        // Copied out with memcpy because a char buffer gives no promise of int32_t alignment at
        // that position.
        std::memcpy(&offset, b.data() + 12, 4);
        if (c.animationOffset >= 0)
            EXPECT_EQ(offset, c.animationOffset) << c.name;
    }
    // A mesh with a skeleton and no stack: flags 2, one section.
    FbxSceneFacts s;
    s.addNode("Root", 0, FbxSceneFacts::kSkeleton);
    // The scene has a skeleton node but no animation stack, and that alone makes the importer
    // report no animation. The importer takes the scene directly, so no file is needed.
    FBXImporter importer(std::move(s));
    EXPECT_FALSE(importer.has(MeshImporter::kAnimation));
    // A header-only file is accepted by the test.
    std::string empty = (folder.path / "static.emf").string();
    {
        // The inner scope destroys the writer before the size is read, so the 16 bytes measured
        // are what remains on disk after an open with no section written.
        EmfWriter writer;
        ASSERT_TRUE(writer.open(empty));
    }
    EXPECT_EQ(fs::file_size(empty), 16u);
    EXPECT_TRUE(EmfCache::testEmfFile(empty));
}

TEST(EmfCache, WriterRefusesSecondSectionsAndRepeatedBoneNames) {
    TempFolder folder;
    RawAnimatedMeshData raw;
    raw.skeleton.addBone("Bone", 0);
    EmfWriter writer;
    ASSERT_TRUE(writer.open((folder.path / "a.emf").string()));
    // A skeleton without vertices is enough for a valid mesh section. The repeated call then fails
    // because this writer already holds one, not because of the data, which is unchanged.
    EXPECT_TRUE(writer.writeAnimatedMesh(raw));
    EXPECT_FALSE(writer.writeAnimatedMesh(raw));
    RawAnimatedMeshData twice;
    twice.skeleton.addBone("Bone", 0);
    twice.skeleton.addBone("Bone", 0);
    // A fresh writer and file are used so that the refusal can come only from the repeated bone
    // name and not from an earlier section.
    EmfWriter second;
    ASSERT_TRUE(second.open((folder.path / "b.emf").string()));
    EXPECT_FALSE(second.writeAnimatedMesh(twice));
}

TEST(EmfCache, LoadRouteUsesTheCacheOnlyWhenCachingIsOn) {
    LogCapture log;
    TempFolder folder;
    std::string source = copyFixture(folder, "clip_only.fbx");
    std::string emf = EmfCache::emfPathFor(source);
    {
        CachingConfig off(false);
        Animation clip;
        // The route returns 0 on success, so a zero here means the clip was loaded, and the
        // missing .emf shows that no cache was written on the way.
        EXPECT_EQ(MeshLoadRoute::loadAnimation(source, clip), 0);
        EXPECT_FALSE(fs::exists(emf));
        // A current cache file beside the source is not read either.
        std::ofstream(emf, std::ios::binary) << "garbage";
        // Dating the bad file an hour after its source makes it count as current. Otherwise it
        // could be passed over for being stale, which would say nothing about the setting.
        fs::last_write_time(emf, fs::last_write_time(source) + std::chrono::hours(1));
        EXPECT_EQ(MeshLoadRoute::loadAnimation(source, clip), 0);
        EXPECT_EQ(bytesOf(emf), "garbage");
        EXPECT_FALSE(log.contains(L"falling back"));
    }
    {
        // The garbage file from the block above is still in place and still newer than the source,
        // so this load tries it first and has to recover.
        CachingConfig on(true);
        testing::internal::CaptureStdout();
        Animation clip;
        // The bad cache file falls back to the source, which rewrites it.
        EXPECT_EQ(MeshLoadRoute::loadAnimation(source, clip), 0);
        EXPECT_TRUE(log.contains(L"falling back to original .fbx"));
        EXPECT_EQ(flagsOf(emf), EmfWriter::kAnimation);
        // The rewritten cache is dated ahead again, so the next load does not depend on how finely
        // the file system records two writes made close together.
        fs::last_write_time(emf, fs::last_write_time(source) + std::chrono::hours(1));
        Animation cached;
        EXPECT_EQ(MeshLoadRoute::loadAnimation(source, cached), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(cached.getName().empty());  // read from the cache
        EXPECT_EQ(cached.getKeyCount(), clip.getKeyCount());
    }
    // Both configurations are gone by now and the global pointer is null. The file m.obj is not
    // created either: the extension decides, giving result 1 and a log line.
    Animation none;
    EXPECT_EQ(MeshLoadRoute::loadAnimation((folder.path / "m.obj").string(), none), 1);
    EXPECT_TRUE(log.contains(L"needs to be in a supported file format"));
}

// The setting as a player writes it in the user configuration: the first
// start loads the clip from its source and writes the cache; the
// configuration is saved on the way out; the second start reads it back and
// loads the clip from the cache alone (the source is no longer readable).
TEST(EmfCache, TheUserConfigurationKeepsTheCacheOnFromOneStartToTheNext) {
    LogCapture log;
    TempFolder folder;
    const std::string source = copyFixture(folder, "clip_only.fbx");
    const std::string emf = EmfCache::emfPathFor(source);
    const fs::path configFile = folder.path / "user_config.txt";
    std::ofstream(configFile) << "GameConfig\n{\n\tuseEmfCaching = 1\n}\n";
    // Plays one program start: read the configuration from disk, publish it, load, save, withdraw
    // it. The configuration is a local, so the pointer must be cleared before the lambda returns.
    // Because each start builds its own object, the setting can pass from one to the next only
    // through the file.
    auto start = [&](Animation& clip) {
        GameConfig config(configFile.wstring());
        EngineGlobals::getInstance()->gameConfig = &config;
        testing::internal::CaptureStdout();
        const int result = MeshLoadRoute::loadAnimation(source, clip);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(config.save());
        EngineGlobals::getInstance()->gameConfig = nullptr;
        return result;
    };
    Animation first;
    ASSERT_EQ(start(first), 0);
    ASSERT_TRUE(fs::exists(emf)) << "the first start writes the cache";
    EXPECT_EQ(flagsOf(emf), EmfWriter::kAnimation);

    // The source's write time is kept and put back after the overwrite, so the spoiled source does
    // not look newer than the cache. With the .emf dated five seconds later the cache counts as
    // current, and a load that went to the source would meet text that is not a model.
    const auto written = fs::last_write_time(source);
    std::ofstream(source, std::ios::binary | std::ios::trunc) << "not a model";
    fs::last_write_time(source, written);
    fs::last_write_time(emf, written + std::chrono::seconds(5));
    Animation second;
    ASSERT_EQ(start(second), 0) << "the second start reads the cache";
    EXPECT_EQ(second.getKeyCount(), first.getKeyCount());
    EXPECT_FALSE(log.contains(L"falling back"));
}

// Seeded byte mutations of every fixture and of a cache file: each read
// either fails or gives a consistent record; none crashes or allocates
// beyond a small multiple of the input (the sanitizer build checks).
TEST(ModelFilesFuzz, MutatedFbxAndEmfInputsNeverCrash) {
    TempFolder folder;
    std::string source = copyFixture(folder, "quad_skinned.fbx");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(EmfCache::convertFbxToEmf(source));
    testing::internal::GetCapturedStdout();
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const char* name :
         {"quad_skinned.fbx", "quad_skinned_ascii.fbx", "clip_only.fbx", "blend_shape.fbx", "blend_shape_binary.fbx"})
        inputs.push_back({".fbx", bytesOf(fixture(name))});
    inputs.push_back({".emf", bytesOf(EmfCache::emfPathFor(source))});

    LogCapture log;
    // A linear congruential generator with a fixed seed, so each run makes the same edits and a
    // failing file can be reproduced. The low bits of such a generator repeat after short periods,
    // so the lowest eight are dropped.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // Numbers the files across all inputs: six inputs of 60 rounds give m0 to m359, so the path in
    // a failure message names one file.
    int run = 0;
    for (const auto& [extension, original] : inputs)
        for (int round = 0; round < 60; ++round) {
            std::string bytes = original;
            int edits = 1 + int(next() % 8);
            for (int e = 0; e < edits; ++e) {
                // The modulo needs a non-empty string. Truncation keeps at + 1 bytes, at least
                // one, and the other edits do not shrink it, so a non-empty input stays non-empty
                // through all eight possible edits.
                size_t at = next() % bytes.size();
                switch (next() % 4) {
                    case 0:
                        bytes[at] = char(next());
                        break;
                    case 1:
                        // Bytes of 0xff push counts and offsets towards their largest value, or to
                        // negative ones where the field is signed.
                        bytes[at] = char(0xff);
                        break;
                    case 2:
                        bytes.resize(at + 1);
                        break;
                    default:
                        // An inserted byte shifts everything behind it, so stored offsets and
                        // lengths no longer agree with the data.
                        bytes.insert(at, 1, char(next()));
                        break;
                }
            }
            std::string path = (folder.path / ("m" + std::to_string(run++) + extension)).string();
            std::ofstream(path, std::ios::binary) << bytes;
            std::unique_ptr<MeshImporter> importer = MeshLoadRoute::createImporterFor(path);
            testing::internal::CaptureStdout();
            // A refused file is a valid outcome, so a false result from open or from a loader is
            // not reported as a failure. What is checked is that a record reported as loaded is
            // consistent.
            if (importer->open(path)) {
                RawAnimatedMeshData raw;
                if (importer->loadAnimatedMesh(raw))
                    EXPECT_EQ(raw.checkConsistency(), "") << path;
                Animation clip;
                // Samples at the start, inside and at five seconds, and runs one index past the
                // last channel: with two channels b takes 0, 1 and 2, where 2 names none.
                if (importer->loadAnimation(clip))
                    for (float t : {0.0f, 0.1f, 5.0f})
                        for (size_t b = 0; b < clip.getChannelCount() + 1; ++b)
                            clip.sample(t, b);
                // Morph data is read through FBXImporter itself, so the cast gives null for .emf
                // inputs and skips them. The call is made even if the mesh load failed, with raw
                // as that load left it.
                if (auto* fbx = dynamic_cast<FBXImporter*>(importer.get())) {
                    std::vector<RawMorphData> morphs;
                    fbx->loadMorphData(raw, morphs);
                }
            }
            testing::internal::GetCapturedStdout();
        }
}
