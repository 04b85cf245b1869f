// Import cost of the shipped character (our FBX reader and importer), the
// same mesh from its ".emf" cache, and a pose evaluation per skeleton and
// frame through a direction blend over the walk clips.
#include "core/EngineGlobals.h"
#include "core/Timer.h"
#include "models/Animation.h"
#include "models/AnimationSource.h"
#include "models/BlendByDirection.h"
#include "models/BlendLeaf.h"
#include "models/BlendTree.h"
#include "models/EmfCache.h"
#include "models/EmfImporter.h"
#include "models/FBXImporter.h"
#include "models/RawAnimatedMeshData.h"

#include <benchmark/benchmark.h>
#include <cwchar>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace {
std::string asset(const std::string& rel) {
    return std::string(VORRICK_SOURCE_DIR) + "/Assets/Models/" + rel;
}

// Owns the clips and the skeleton and lends out bare pointers to them, so it must outlive the
// blend tree and its leaves. An unknown clip name gives null.
struct Clips : AnimationSource {
    const SkeletonData* getSkeleton() const override { return &skeleton; }
    Animation* getAnimation(const std::wstring& name) const override {
        auto it = clips.find(name);
        return it == clips.end() ? nullptr : it->second.get();
    }
    SkeletonData skeleton;
    std::map<std::wstring, std::unique_ptr<Animation>> clips;
};
}  // namespace

static void BM_ImportCharacterFbx(benchmark::State& state) {
    for (auto _ : state) {
        // Importer and mesh data are new each round, so opening the file and freeing the result
        // are part of the measured time.
        FBXImporter importer;
        importer.open(asset("Characters/seedling.fbx"));
        RawAnimatedMeshData raw;
        benchmark::DoNotOptimize(importer.loadAnimatedMesh(raw));
    }
}
BENCHMARK(BM_ImportCharacterFbx)->Unit(benchmark::kMicrosecond);

static void BM_LoadCharacterEmf(benchmark::State& state) {
    fs::path folder = fs::temp_directory_path() / "vorrick_models_bench";
    fs::create_directories(folder);
    fs::path source = folder / "seedling.fbx";
    // Works on a copy in the temporary folder, so the cache path is derived from the copy and not
    // from the shipped asset. Conversion runs once, before the loop, and is not timed.
    fs::copy_file(asset("Characters/seedling.fbx"), source, fs::copy_options::overwrite_existing);
    if (!EmfCache::convertFbxToEmf(source.string())) {
        state.SkipWithError("the cache file could not be written");
        return;
    }
    std::string emf = EmfCache::emfPathFor(source.string());
    for (auto _ : state) {
        EmfImporter importer;
        importer.open(emf);
        RawAnimatedMeshData raw;
        benchmark::DoNotOptimize(importer.loadAnimatedMesh(raw));
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_LoadCharacterEmf)->Unit(benchmark::kMicrosecond);

static void BM_PosePerSkeletonFrame(benchmark::State& state) {
    Timer timer;
    timer.start();
    // The global points at a local timer, so it is set back to null before the function returns.
    EngineGlobals::getInstance()->timer = &timer;
    Clips source;
    const wchar_t* names[] = {L"Idle", L"WalkForward", L"WalkBackward", L"WalkLeft", L"WalkRight"};
    for (const wchar_t* n : names) {
        FBXImporter importer;
        // Narrows the name character by character, which holds for plain ASCII names such as
        // these.
        std::string file(n, n + wcslen(n));
        importer.open(asset("Characters/Animations/" + file + ".fbx"));
        importer.buildSkeleton();
        // Each file overwrites the skeleton, so the one from WalkRight remains and sets the bone
        // count for the pose. The five files therefore need the same bone layout. It is copied by
        // value because the importer ends with this pass.
        source.skeleton = *importer.getSkeleton();
        auto clip = std::make_unique<Animation>();
        importer.loadAnimation(*clip);
        source.clips[n] = std::move(clip);
    }
    BlendTree tree(&source);
    // The cast is unchecked, so type 4 has to create a BlendByDirection.
    auto* dir = static_cast<BlendByDirection*>(tree.createNode(4, L"move"));
    int slots[] = {BlendByDirection::kIdle, BlendByDirection::kForward, BlendByDirection::kBackward,
                   BlendByDirection::kLeft, BlendByDirection::kRight};
    // names and slots run in parallel: entry 3 puts the WalkLeft leaf into the kLeft slot.
    for (int i = 0; i < 5; ++i) {
        BlendLeaf* leaf = tree.createLeaf(names[i]);
        leaf->animation = source.getAnimation(names[i]);
        dir->children[size_t(slots[i])] = leaf;
    }
    tree.root = dir;
    // Equal x and z point halfway between two axes, so the direction matches no single walk clip.
    tree.inputs.moveDirection = {0.5f, 0, 0.5f};
    std::vector<BoneTransform> local(size_t(source.skeleton.boneCount));
    std::vector<glm::mat4> skinning;
    float t = 0;
    for (auto _ : state) {
        // Clip time moves by a fixed 1/60 s per round, however long the round really took, and the
        // direction node is advanced to t before the pose is evaluated at the same t.
        t += 1.0f / 60.0f;
        timer.tick();
        dir->advance(t);
        tree.evaluatePose(t, &source.skeleton, local, skinning);
        benchmark::DoNotOptimize(skinning.data());
    }
    state.counters["bones"] = double(source.skeleton.boneCount);
    EngineGlobals::getInstance()->timer = nullptr;
}
BENCHMARK(BM_PosePerSkeletonFrame)->Unit(benchmark::kMicrosecond);
