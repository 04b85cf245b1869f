#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "support/TempAssetsTest.h"
#include "core/ContentManager.h"

namespace {
std::atomic<int> loads{0}, unloads{0}, alive{0};

// Fails to load any file whose name holds "bad"; asks for reloads by time.
class FakeContent : public Content {
public:
    FakeContent() { ++alive; }
    ~FakeContent() override { --alive; }
    bool shouldReload(bool& compareTime) override {
        compareTime = true;
        return false;
    }
    int loadFromFile(const std::string& path, bool& loadedFlag, int64_t&) override {
        ++loads;
        loadedFlag = path.find("bad") == std::string::npos;
        return loadedFlag ? 0 : 1;
    }
    void unload() override { ++unloads; }
};

// A second kind read from the same files (a clip beside a mesh).
class OtherContent : public FakeContent {};

class ContentManagerTest : public TempAssetsTest {
protected:
    void SetUp() override {
        TempAssetsTest::SetUp();
        loads = unloads = alive = 0;
    }
    ContentManager manager;
};
}  // namespace

TEST_F(ContentManagerTest, OneCountedInstancePerResolvedPath) {
    write("Textures/a.txt", "x");
    FakeContent* first = manager.load<FakeContent>("Textures/a.txt");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(first->getPath(), full("Textures/a.txt"));
    EXPECT_NE(first->getFileTime(), 0);
    EXPECT_EQ(manager.load<FakeContent>("Textures/a.txt"), first);
    EXPECT_EQ(first->getReferenceCount(), 2);
    EXPECT_EQ(loads, 1);

    manager.release(first);
    EXPECT_EQ(alive, 1);
    manager.release(first);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(unloads, 1);
    // A new load after the last release makes a new instance.
    FakeContent* again = manager.load<FakeContent>("Textures/a.txt");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getReferenceCount(), 1);
    EXPECT_EQ(loads, 2);
}

// A mesh and a clip loaded from one file are two assets: the second kind
// asked for must not get the first one's instance (and then be used as the
// wrong type), and releasing one leaves the other listed.
TEST_F(ContentManagerTest, OneFileGivesOneInstancePerKind) {
    write("Models/walk.fbx", "x");
    FakeContent* mesh = manager.load<FakeContent>("Models/walk.fbx");
    OtherContent* clip = manager.load<OtherContent>("Models/walk.fbx");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(static_cast<Content*>(clip), static_cast<Content*>(mesh));
    EXPECT_EQ(mesh->getReferenceCount(), 1);
    EXPECT_EQ(loads, 2);
    manager.release(mesh);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(manager.load<OtherContent>("Models/walk.fbx"), clip) << "the clip is still filed";
    EXPECT_EQ(clip->getReferenceCount(), 2);
    FakeContent* meshAgain = manager.load<FakeContent>("Models/walk.fbx");
    EXPECT_NE(static_cast<Content*>(meshAgain), static_cast<Content*>(clip));
    EXPECT_EQ(loads, 3);
}

// Whoever asked goes on without it; one Severe line names the file and why.
TEST_F(ContentManagerTest, FailedAndMissingAssetsAreNone) {
    write("bad.txt", "x");
    EXPECT_EQ(manager.load<FakeContent>("bad.txt"), nullptr);
    EXPECT_EQ(unloads, 1) << "a failed load is unloaded";
    EXPECT_EQ(alive, 0) << "and deleted";
    EXPECT_EQ(manager.load<FakeContent>("missing.txt"), nullptr);
    EXPECT_EQ(loads, 1) << "a missing file is never constructed";
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("Content bad.txt (", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(") was not loaded: it could not be read.\n"), std::string::npos) << log[0];
    EXPECT_EQ(log[1].rfind("Content missing.txt (", 0), 0u) << log[1];
    EXPECT_NE(log[1].find(") was not loaded: the file is missing.\n"), std::string::npos) << log[1];
    // Without the existence test the asset decides; its file time is 0.
    FakeContent* generated = manager.load<FakeContent>("generated-key", false);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->getFileTime(), 0);
    // Not a file (a script function looked up by name): its absence is no news.
    EXPECT_EQ(manager.load<FakeContent>("bad-name", false), nullptr);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(ContentManagerTest, ReloadsWhenTheFileIsNewer) {
    write("shader.txt", "x");
    FakeContent* c = manager.load<FakeContent>("shader.txt");
    ASSERT_NE(c, nullptr);
    manager.reloadFolder(manager.getRoot());
    EXPECT_EQ(loads, 1) << "unchanged file";
    std::filesystem::last_write_time(full("shader.txt"),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(30));
    manager.reloadFolder(manager.getRoot());
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(manager.load<FakeContent>("shader.txt"), c) << "holders keep the same object";
}

TEST_F(ContentManagerTest, FoldersSplitAtRunsOfSlashes) {
    ContentManager::Folder* a = manager.getFolder("x//y/z", true);
    EXPECT_EQ(manager.getFolder("x/y///z", false), a);
    EXPECT_EQ(manager.getFolder("x/q", false), nullptr);
    EXPECT_NE(manager.getFolder("x/y", false), nullptr);
}

TEST_F(ContentManagerTest, ClearDeletesWhateverTheCount) {
    write("a/one.txt", "1");
    write("b/two.txt", "2");
    manager.load<FakeContent>("a/one.txt");
    manager.load<FakeContent>("b/two.txt");
    manager.load<FakeContent>("b/two.txt");
    manager.clearFolder(manager.getRoot());
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(unloads, 2);
}

TEST_F(ContentManagerTest, ConcurrentLoadsShareOneInstance) {
    write("shared.txt", "x");
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<FakeContent*> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            got[i] = manager.load<FakeContent>("shared.txt");
        });
    for (auto& t : threads)
        t.join();
    for (FakeContent* c : got)
        EXPECT_EQ(c, got[0]);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(got[0]->getReferenceCount(), kThreads);
}
