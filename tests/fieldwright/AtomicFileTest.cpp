/*
 * Checks replacing a file against a real temporary folder tree: success must put a new inode under
 * the old name, failure must leave what was there. Both tests end by counting folder entries, so a
 * leftover temporary file shows up as an extra one.
 */
#include "Fieldwright/AtomicFile.h"
#include "TempTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using fieldwright::writeFileAtomic;

namespace {

ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

size_t entryCount(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, ReplacesTheFileByRenameKeepingItsPermissions) {
    TempTree temp;
    fs::path target = temp.write("d/file.txt", "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The second name keeps the old inode in use, so its number cannot be reused for the new file,
    // and a write in place would show through the link.
    fs::create_hard_link(target, temp / "d/link.txt");
    ino_t before = inode(target);

    std::string error;
    ASSERT_TRUE(writeFileAtomic(target, "new content", &error)) << error;
    EXPECT_EQ(TempTree::readFile(target), "new content");
    EXPECT_NE(inode(target), before);           // a new file took the name
    EXPECT_EQ(temp.read("d/link.txt"), "old");  // the old one was never written into
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entryCount(temp / "d"), 2u);  // no temporary file left
}

TEST(AtomicFile, FailuresLeaveTheOldContentAndNoTemporaryFile) {
    TempTree temp;
    fs::path readOnly = temp.write("d/readonly.txt", "keep");
    // Renaming over a file needs write permission on its folder, not on the file, so a rename
    // alone would succeed here; a refusal is expected all the same.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(temp / "d/folder.txt");
    temp.write("d/folder.txt/inner", "x");

    struct Case {
        const char* what;
        fs::path target;
    } cases[] = {
        {"read-only file", readOnly},
        {"a folder in the way", temp / "d/folder.txt"},
        {"missing folder", temp / "d/missing/file.txt"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(writeFileAtomic(c.target, "new", &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_EQ(TempTree::readFile(readOnly), "keep");
    EXPECT_EQ(temp.read("d/folder.txt/inner"), "x");
    // Counts readonly.txt and folder.txt; inner lies a level deeper, and creating the missing
    // folder would make it 3.
    EXPECT_EQ(entryCount(temp / "d"), 2u);
}
