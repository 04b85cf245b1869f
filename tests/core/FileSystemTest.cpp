/*
 * Exercises the file helpers and the crash log against real files in temporary folders. Most tests
 * build a small tree with touch, call one helper and compare names or bytes. Listing and lookup
 * report a missing path as an empty result, a failed atomic write returns false, and the age
 * comparison throws.
 */
#include "support/TempFolder.h"
#include "core/CrashLog.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// Makes the parent folders first, since opening a stream does not create them. An existing file is
// overwritten.
void touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}
}  // namespace

TEST(FileSystem, ListingIsSortedByName) {
    TempFolder tmp;
    // The names are created out of order on purpose. Sorting goes by character code: C (67) comes
    // before _ (95) and a (97), and "a.txt" precedes "aa" because the dot (46) is below a.
    for (const char* n : {"b.txt", "a.txt", "C.txt", "aa", "_x"})
        touch(tmp.path / n);
    std::vector<std::string> names;
    for (const auto& p : FileSystem::listDirectory(tmp.path))
        names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"C.txt", "_x", "a.txt", "aa", "b.txt"}));
    EXPECT_TRUE(FileSystem::listDirectory(tmp.path / "missing").empty());
}

// Definition folders: only files one folder down count, not those at the
// top nor deeper, and groups come in name order before their files do.
TEST(FileSystem, FilesInSubfoldersAreOneLevelDownInOrder) {
    TempFolder tmp;
    for (const char* n : {"top.txt", "b/2.txt", "b/1.txt", "a/z.txt", "a/deep/x.txt"})
        touch(tmp.path / n);
    std::vector<std::string> names;
    // Paths are compared relative to the temporary folder, whose own name is of no interest to the
    // test. top.txt is too high and a/deep/x.txt too low to be listed.
    for (const auto& p : FileSystem::listFilesInSubfolders(tmp.path))
        names.push_back(fs::relative(p, tmp.path).generic_string());
    EXPECT_EQ(names, (std::vector<std::string>{"a/z.txt", "b/1.txt", "b/2.txt"}));
    EXPECT_TRUE(FileSystem::listFilesInSubfolders(tmp.path / "missing").empty());
}

TEST(FileSystem, ResolvesPathsWithoutCase) {
    // With this argument the temporary folder is also the working folder, which the relative paths
    // below depend on.
    TempFolder tmp(true);
    touch("Assets/Data/Generation/generation.txt");
    struct Case {
        const char* asked;
        const char* found;
    } cases[] = {
        {"Assets/Data/Generation/generation.txt", "Assets/Data/Generation/generation.txt"},
        {"assets/data/GENERATION/Generation.TXT", "Assets/Data/Generation/generation.txt"},
        {"Assets\\data\\generation\\generation.txt", "Assets/Data/Generation/generation.txt"},
        {"./assets/Data", "./Assets/Data"},
    };
    // Backslashes count as separators, a leading "./" is kept, and a folder resolves just as a
    // file does. The result carries the spelling on disk, not the one asked for.
    for (const Case& c : cases) {
        auto r = FileSystem::resolveNoCase(c.asked);
        ASSERT_TRUE(r.has_value()) << c.asked;
        EXPECT_EQ(r->generic_string(), c.found);
    }
    EXPECT_FALSE(FileSystem::resolveNoCase("Assets/Data/missing.txt").has_value());
    EXPECT_FALSE(FileSystem::resolveNoCase("").has_value());
    // An absolute path is matched part by part too: ASSETS/data comes back as Assets/Data under
    // the same root.
    auto abs = FileSystem::resolveNoCase((tmp.path / "ASSETS/data").string());
    ASSERT_TRUE(abs.has_value());
    EXPECT_EQ(*abs, tmp.path / "Assets/Data");
}

TEST(FileSystem, AtomicWriteReplacesWholeFilesOnly) {
    TempFolder tmp;
    // The folder "sub" does not exist yet, so the first write also has to create it.
    fs::path target = tmp.path / "sub" / "file.txt";
    ASSERT_TRUE(FileSystem::writeFileAtomic(target, "first"));
    ASSERT_TRUE(FileSystem::writeFileAtomic(target, "second"));
    std::string bytes;
    ASSERT_TRUE(FileSystem::readFile(target, bytes));
    EXPECT_EQ(bytes, "second");
    EXPECT_EQ(FileSystem::listDirectory(target.parent_path()).size(), 1u);  // no temporary left
    // A folder standing where the file should go: the write fails and says so.
    fs::create_directories(tmp.path / "dir");
    // A file cannot replace a folder, so this write must fail and leave the folder in place.
    EXPECT_FALSE(FileSystem::writeFileAtomic(tmp.path / "dir", "x"));
    EXPECT_TRUE(fs::is_directory(tmp.path / "dir"));
    // Only "sub" and "dir" may be here; a third entry would be a temporary file left by the failed
    // write.
    EXPECT_EQ(FileSystem::listDirectory(tmp.path).size(), 2u);
}

TEST(FileSystem, FileAgeComparison) {
    TempFolder tmp;
    touch(tmp.path / "old");
    touch(tmp.path / "new");
    // Two files made in quick succession can carry the same time stamp, so the older one is set
    // back an hour to make the order certain.
    fs::last_write_time(tmp.path / "old", fs::last_write_time(tmp.path / "new") - std::chrono::hours(1));
    EXPECT_TRUE(isFileNewer((tmp.path / "new").string(), (tmp.path / "old").string()));
    EXPECT_FALSE(isFileNewer((tmp.path / "old").string(), (tmp.path / "new").string()));
    EXPECT_THROW(isFileNewer((tmp.path / "none").string(), (tmp.path / "old").string()), fs::filesystem_error);
}

TEST(CrashLog, WritesASignedTextFile) {
    TempFolder tmp;
    fs::path file = tmp.path / "log.txt";
    writeCrashLog(toWide(file.string()));
    std::string bytes;
    ASSERT_TRUE(FileSystem::readFile(file, bytes));
    // A log with no frames holds just the three-byte UTF-8 signature. The loop below then has
    // nothing to check and the test still passes.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Every line that is there has the frame layout.
    size_t pos = 3;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        // This has to stop the test: with no line end found, end + 1 would wrap to 0 and the loop
        // would start over from the signature.
        ASSERT_NE(end, std::string::npos);
        std::string line = bytes.substr(pos, end - pos);
        // Searching backwards from position 0 can match only there, so this asks whether the line
        // starts with "# ".
        EXPECT_EQ(line.rfind("# ", 0), 0u) << line;
        EXPECT_NE(line.find("Line: "), std::string::npos) << line;
        pos = end + 1;
    }
}
