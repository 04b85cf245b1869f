/*
 * Tests reading, writing and cloning of the block text format. Most reading cases go from text
 * through DataFile to a one-line dump, which is compared with the expected tree. The writing tests
 * pin the exact output and then feed it back in, so reader and writer must agree on the format.
 */
#include "BlockDump.h"
#include "Fieldwright/DataFile.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using fieldwright::DataBlock;
using fieldwright::DataFile;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// Keeps two outcomes apart: a text with a single content line fails to load, while one whose
// second content line is not an opening brace loads but leaves root null.
std::string dumpText(const std::string& text) {
    DataFile file;
    if (!file.loadFromText("f.txt", text))
        return "<not loaded>";
    return file.root ? dumpBlock(*file.root) : "<no root>";
}

// The root counts as a level: nested(2) opens B0 and B1, puts x = 1 in B1 and closes both.
std::string nested(size_t levels) {
    std::string text;
    for (size_t i = 0; i < levels; ++i)
        text += "B" + std::to_string(i) + "\n{\n";
    text += "x = 1\n";
    for (size_t i = 0; i < levels; ++i)
        text += "}\n";
    return text;
}

}  // namespace

// A content line with a # in it is expected to vanish whole: a = 1 # note leaves no a = 1 behind.
// Text after a brace on the same line is dropped too, and so is everything after the root's
// closing brace.
TEST(DataFileRead, BuildsTreesFromContentLines) {
    const std::string longLine = "list = " + std::string(293, 'a');
    // 300 characters in all, 7 of them before the run of a's.
    struct Case {
        const char* what;
        std::string text;
        std::string tree;
    } cases[] = {
        {"body lines kept as read", "Root\n{\n\ta = 1\n  b = \"x\"\n}\n", "Root{\ta = 1|  b = \"x\"}"},
        {"comments and blank lines skipped", "# head\nRoot\n\n{\n a = 1 # note\n// x\n\t \r\nb = 2\n}\n",
         "Root{b = 2}"},
        {"quoted name unquoted and trimmed", "  \"My Root\"  \n{\n}\n", "My Root{}"},
        {"line before an opening line names a child", "Root\n{\nChild\n{\nx = 1\n}\ny = 2\nEmpty\n{\n}\n}\n",
         "Root{y = 2|Child{x = 1}|Empty{}}"},
        {"rest of brace lines dropped", "Root\n{ junk\na\n} more\nafter\n{\n}\n", "Root{a}"},
        {"CRLF and signature", kBom + "Root\r\n{\r\n\ta = 1\r\n}\r\n", "Root{\ta = 1}"},
        {"long line kept whole", "Root\n{\n" + longLine + "\n}\n", "Root{" + longLine + "}"},
        {"missing braces keep every line read", "Root\n{\nSub\n{\na = 1\nb = 2\n", "Root{Sub{a = 1|b = 2}}"},
        {"second content line without a brace", "Root\nvalue\n{\n}\n", "<no root>"},
        {"one content line", "# only\nRoot\n\n", "<not loaded>"},
        {"nothing but comments", "# a\n// b\n", "<not loaded>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dumpText(c.text), c.tree) << c.what;
}

TEST(DataFileRead, RefusesNestingDeeperThanTheLimit) {
    EXPECT_NE(dumpText(nested(DataFile::kMaxDepth)), "<not loaded>");
    EXPECT_EQ(dumpText(nested(DataFile::kMaxDepth + 1)), "<not loaded>");
    // Far past the limit, where a reader that recursed to the bottom before checking could exhaust
    // the stack.
    EXPECT_EQ(dumpText(nested(100000)), "<not loaded>");
}

TEST(DataFileRead, LoadsFromDiskAndRefusesWhatCannotBeRead) {
    TempTree temp;
    temp.write("ok.txt", "Root\n{\na\n}\n");
    DataFile file;
    ASSERT_TRUE(file.load("Data/ok.txt", temp / "ok.txt"));
    // The first argument is kept as the path, on the file and its root block; the second only says
    // where to read.
    EXPECT_EQ(file.path, "Data/ok.txt");
    EXPECT_EQ(file.root->path, "Data/ok.txt");

    DataFile missing;
    EXPECT_FALSE(missing.load("none.txt", temp / "none.txt"));
    EXPECT_FALSE(missing.load("dir", temp.root()));
}

// The input puts c after Child, yet the output lists a block's own lines before its children.
// Comments, quotes around the name and outer spaces go; the signature, tabs by depth and a blank
// line before each block come in.
TEST(DataFileWrite, WritesTheCanonicalForm) {
    DataFile file;
    ASSERT_TRUE(file.loadFromText("f.txt",
                                  "// settings\n\"Root\"\n{\n    a = 1   \n# gone\n\tChild\n\t{\n\t\tb = <1, 2, 3>\n"
                                  "\t\tDeep\n\t\t{\n\t\t}\n\t}\n c = \"x\"\n}\n"));
    EXPECT_EQ(file.text(), kBom +
                               "\nRoot\n{\n\ta = 1\n\tc = \"x\"\n"
                               "\n\tChild\n\t{\n\t\tb = <1, 2, 3>\n"
                               "\n\t\tDeep\n\t\t{\n\t\t}\n\t}\n}\n");
}

TEST(DataFileWrite, WrittenFormReadsBackUnchanged) {
    const std::string texts[] = {
        "Root\n{\n  a = 1\nChild\n{\nx\n}\nb\n}\n",
        "Root\n{\nSub\n{\nlast = 1\n",  // closes every open block on writing
        "Root\n{\nline = " + std::string(1000, 'z') + "\n}\n",
        nested(DataFile::kMaxDepth),
    };
    for (const auto& text : texts) {
        DataFile first;
        ASSERT_TRUE(first.loadFromText("f", text));
        DataFile second;
        ASSERT_TRUE(second.loadFromText("f", first.text()));
        ASSERT_TRUE(second.root);
        // Compares the two written texts, not the input, since the first writing may reorder lines
        // and add missing braces; a second pass must change nothing more.
        EXPECT_EQ(second.text(), first.text());
    }
}

TEST(DataBlockClone, CopiesTheWholeTreeWithTheSourcePathBelowTheTop) {
    DataFile file;
    ASSERT_TRUE(file.loadFromText("a.txt", "Root\n{\nr\nOne\n{\no = 1\nTwo\n{\nt = 2\n}\n}\n}\n"));
    auto copy = file.root->clone();
    EXPECT_EQ(dumpBlock(*copy), dumpBlock(*file.root));
    EXPECT_EQ(copy->path, "");
    EXPECT_EQ(copy->children[0]->path, "a.txt");
    EXPECT_EQ(copy->children[0]->children[0]->path, "a.txt");

    // Changing the deepest block of the copy shows that no level is shared with the source.
    copy->children[0]->children[0]->lines[0] = "changed";
    EXPECT_EQ(file.root->children[0]->children[0]->lines[0], "t = 2");
}
