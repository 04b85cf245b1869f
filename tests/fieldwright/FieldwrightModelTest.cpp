/*
 * Checks the model behind the Fieldwright editor without a window: which files it finds, how
 * blocks are edited and what reaches the disk. The fixture writes a small content tree to a
 * temporary folder; load() then builds the model, which lays its tree out into a Recorder whose
 * text can be compared. Tests fetch blocks by file path and name, change them through the model,
 * then look at the pending paths, the failures from saveAll() or the bytes on disk. The model does
 * not exist before load(), so nothing can be looked up earlier.
 */
#include "BlockDump.h"
#include "Fieldwright/FieldwrightModel.h"
#include "TempTree.h"

#include <gtest/gtest.h>
#include <memory>

namespace fs = std::filesystem;
using namespace fieldwright;

namespace {

// Records the laid-out tree as indented lines: text, picture, "first".
class Recorder : public OutlineBuilder {
public:
    // Hands the address of the new node back as the item, which comes in again as parent for the
    // entries below it. A null parent means a top-level entry.
    Item addItem(Item parent, const OutlineEntry& entry) override {
        auto node = std::make_unique<Node>();
        node->entry = entry;
        // Taken before the move below empties node. It stays good as the vectors grow, because
        // they move the owning pointers and not the nodes.
        Node* raw = node.get();
        (parent ? static_cast<Node*>(parent)->children : roots).push_back(std::move(node));
        return raw;
    }
    std::string dump() const {
        std::string out;
        for (const auto& r : roots)
            dump(*r, 0, out);
        return out;
    }

private:
    struct Node {
        OutlineEntry entry;
        std::vector<std::unique_ptr<Node>> children;
    };
    static void dump(const Node& n, int depth, std::string& out) {
        out += std::string(depth * 2, ' ') + n.entry.text + " " + std::to_string(int(n.entry.picture)) +
               (n.entry.first ? " first" : "") + "\n";
        for (const auto& c : n.children)
            dump(*c, depth + 1, out);
    }
    std::vector<std::unique_ptr<Node>> roots;
};

const char* const kCrafting =
    "Recipes\n{\n# the recipes\n\tPlank\n\t{\n\t\tcount = 4\n\t\tInputs\n\t\t{\n\t\t\tlog = 1\n\t\t}\n\t}\n"
    "\tTorch\n\t{\n\t\tcount = 2\n\t}\n}\n";
const char* const kKeybinds = "// bindings\nKeybinds\n{\n\tAll\n\t{\n\t\tjump = \"Space\"\n\t}\n}\n";

class ModelTest : public ::testing::Test {
protected:
    // Several names differ in case from the paths the tests ask for, such as Fx/emitters against
    // ../FX/Emitters. materials.txt has no brace and does not read as a block; loose.txt and
    // Deeper/deep.txt lie one level too high and one too low to be laid out.
    void SetUp() override {
        temp.write("Config/keybinds.txt", kKeybinds);
        temp.write("Data/crafting.txt", kCrafting);
        temp.write("Data/generation/Generation.TXT", "Generation\n{\n\tversion = 1\n}\n");
        temp.write("Data/materials.txt", "Materials\nno brace\n");
        temp.write("Data/timedata.txt", "TimeData\n{\n\tsecondsPerDay = 600\n}\n");
        temp.write("Fx/emitters/Fire/fire.txt", "Emitter\n{\n\trate = 5\n}\n");
        temp.write("Fx/emitters/loose.txt", "Loose\n{\n}\n");
        temp.write("Fx/emitters/Fire/Deeper/deep.txt", "Deep\n{\n}\n");
        temp.write("Data/GameObjects/Characters/Human/human.txt", "Human\n{\n\thealth = 100\n}\n");
    }

    // The model is built here and not in SetUp(), so a test can add or replace files first. Call
    // it once per test, since outline keeps the entries of an earlier load.
    FieldwrightModel& load() {
        model = std::make_unique<FieldwrightModel>(temp / "Data");
        model->load(outline);
        return *model;
    }

    // Searches with an explicit stack. Children are popped from the back, so of two siblings with
    // the same name the later one is found. The reference points into the model's tree and is good
    // until that block is removed.
    DataBlock& block(const std::string& path, const std::string& name) {
        DataFile* file = model->document(path);
        EXPECT_TRUE(file) << path;
        std::vector<DataBlock*> stack{file->root.get()};
        while (!stack.empty()) {
            DataBlock* b = stack.back();
            stack.pop_back();
            if (b->name == name)
                return *b;
            for (auto& c : b->children)
                stack.push_back(c.get());
        }
        throw std::runtime_error("no block " + name);
    }

    std::vector<std::string> pending() const { return model->pendingPaths(); }

    // Declared before the model and so destroyed after it: the folder outlives the model that
    // reads from it.
    TempTree temp;
    Recorder outline;
    std::unique_ptr<FieldwrightModel> model;
};

using Paths = std::vector<std::string>;

}  // namespace

TEST_F(ModelTest, LaysOutTheFixedFilesAndTheDefinitionFolders) {
    load();
    EXPECT_EQ(outline.dump(),
              "Vorrick 1\n"
              "  keybinds.txt 0\n    Keybinds 0\n      All 0\n"
              "  generation.txt 0\n    Generation 0\n"
              "  crafting.txt 0\n    Recipes 0\n      Plank 0\n        Inputs 2\n      Torch 0\n"
              "  timedata.txt 0\n    TimeData 0\n"
              "  FX 1 first\n    Emitters 1\n      Fire 1\n        fire.txt 0\n          Emitter 0\n"
              "  Game Objects 1 first\n    Characters 1\n      Human 1\n        human.txt 0\n          Human 0\n");
    ASSERT_TRUE(model->document("Generation/generation.txt"));
    // The lookup path has the model's spelling, while location has the one found on disk, here
    // Generation.TXT. canonical() resolves links in the temporary folder's own path.
    EXPECT_EQ(model->document("Generation/generation.txt")->location,
              fs::canonical(temp / "Data/generation/Generation.TXT"));
    EXPECT_TRUE(model->document("../FX/Emitters/Fire/fire.txt"));
    EXPECT_EQ(block("../FX/Emitters/Fire/fire.txt", "Emitter").path, "../FX/Emitters/Fire/fire.txt");
}

TEST_F(ModelTest, BodyIsShownTrimmedAndStoredWithoutBlankLines) {
    load();
    DataBlock& plank = block("crafting.txt", "Plank");
    EXPECT_EQ(FieldwrightModel::bodyText(plank), "count = 4\n");

    // Mixed line ends, indents and blank lines go in, three trimmed lines come out. The line of
    // three spaces counts as blank.
    model->setBody(plank, "  a = 1\r\n\r\n\tb = 2\rc\n   \n");
    EXPECT_EQ(plank.lines, (Paths{"a = 1", "b = 2", "c"}));
    model->setBody(plank, "a = 1\nb = 2");
    EXPECT_EQ(pending(), Paths{"crafting.txt"});
}

// Braces, line breaks, quotes and comment marks mean something in the file format, so a name
// holding one would read back as something else. A refusal must leave the name and the pending
// list as they were.
TEST_F(ModelTest, RenameRefusesNamesThatWouldNotReadBack) {
    load();
    DataBlock& torch = block("crafting.txt", "Torch");
    for (const char* bad : {"", "   ", "a{b", "b}", "a\nb", "a\rb", "say \"hi\"", "no#1", "a//b"}) {
        EXPECT_FALSE(model->rename(torch, bad)) << bad;
        EXPECT_EQ(torch.name, "Torch");
    }
    EXPECT_TRUE(pending().empty());

    ASSERT_TRUE(model->rename(torch, "  Wall Torch "));
    EXPECT_EQ(torch.name, "Wall Torch");
    EXPECT_EQ(pending(), Paths{"crafting.txt"});
    ASSERT_TRUE(model->saveAll().empty());
    // A fresh DataFile reads what is on disk, not what the model remembers. The root is the
    // Recipes block itself, so the renamed block is its second child, at index 1.
    DataFile reread;
    ASSERT_TRUE(reread.load("x", temp / "Data/crafting.txt"));
    EXPECT_EQ(reread.root->children[1]->name, "Wall Torch");
}

// Copies go to the end of the parent's list, not next to their source: Recipes becomes Plank,
// Torch, first, second. TimeData is the root of its file and has no parent to take a copy.
TEST_F(ModelTest, DuplicateAppendsCopiesAndRefusesRootBlocks) {
    load();
    DataBlock& plank = block("crafting.txt", "Plank");
    DataBlock* first = model->duplicate(plank);
    ASSERT_TRUE(first);
    DataBlock* second = model->duplicate(*first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "Plank - Copy - Copy");
    EXPECT_EQ(dumpBlock(*second), "Plank - Copy - Copy{\t\tcount = 4|Inputs{\t\t\tlog = 1}}");
    EXPECT_EQ(second->children[0]->path, "crafting.txt");

    const auto& siblings = block("crafting.txt", "Recipes").children;
    ASSERT_EQ(siblings.size(), 4u);
    EXPECT_EQ(siblings[2].get(), first);
    EXPECT_EQ(siblings[3].get(), second);

    EXPECT_FALSE(model->duplicate(block("timedata.txt", "TimeData")));
    EXPECT_EQ(pending(), Paths{"crafting.txt"});
}

TEST_F(ModelTest, PasteCopiesTheCopiedBlockAsItIsNowIntoTheTarget) {
    load();
    DataBlock& plank = block("crafting.txt", "Plank");
    DataBlock& all = block("../Config/keybinds.txt", "All");
    model->copy(plank);
    DataBlock* pasted = model->paste(all);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(all.children.back().get(), pasted);
    EXPECT_EQ(pasted->path, "../Config/keybinds.txt");
    EXPECT_EQ(pasted->children[0]->path, "../Config/keybinds.txt");
    EXPECT_EQ(pending(), Paths{"../Config/keybinds.txt"});  // only the receiving file

    // Saving empties the pending list, so the entry found after the next edit must come from the
    // nested pasted block. It shows that the children of a copy belong to the receiving file too.
    ASSERT_TRUE(model->saveAll().empty());
    model->setBody(*pasted->children[0], "log = 2");
    EXPECT_EQ(pending(), Paths{"../Config/keybinds.txt"});

    // Changes the source without calling copy() again: the copy remembers the block, not its
    // contents at that time.
    model->setBody(plank, "count = 9");
    DataBlock* again = model->paste(all);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->lines, Paths{"count = 9"});
}

// Copies a chain of 150 nested blocks, B0 to B149. Under B149 it would reach level 300 and is
// refused; under B0 it ends at level 151 and is accepted. The exact limit is not pinned here.
TEST_F(ModelTest, PasteRefusesNestingDeeperThanAFileMayBe) {
    std::string text;
    for (size_t i = 0; i < 150; ++i)
        text += "B" + std::to_string(i) + "\n{\n";
    temp.write("Data/timedata.txt", text);
    load();
    DataBlock& top = *model->document("timedata.txt")->root;
    model->copy(top);
    EXPECT_FALSE(model->paste(block("timedata.txt", "B149")));
    EXPECT_TRUE(model->paste(top));
}

// The copy refers to a live block, so it must be cleared when that block goes. Torch does not
// contain Inputs and leaves the copy alone; Plank does, and takes it along.
TEST_F(ModelTest, DeletingTheCopiedBlockOrItsParentClearsTheCopy) {
    load();
    model->copy(block("crafting.txt", "Inputs"));
    EXPECT_TRUE(model->remove(block("crafting.txt", "Torch")));
    EXPECT_TRUE(model->copiedBlock());
    EXPECT_TRUE(model->remove(block("crafting.txt", "Plank")));
    EXPECT_FALSE(model->copiedBlock());
    EXPECT_FALSE(model->paste(block("timedata.txt", "TimeData")));
    EXPECT_EQ(block("crafting.txt", "Recipes").children.size(), 0u);
    EXPECT_FALSE(model->remove(block("timedata.txt", "TimeData")));
    EXPECT_EQ(pending(), Paths{"crafting.txt"});
}

// Pins the written form: a byte order mark, an empty line before each block and one tab per level.
// The # comment of the input does not come back.
TEST_F(ModelTest, SaveAllRewritesOnlyPendingFiles) {
    load();
    model->setBody(block("crafting.txt", "Torch"), "count = 3");
    ASSERT_TRUE(model->saveAll().empty());
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(
        temp.read("Data/crafting.txt"),
        "\xEF\xBB\xBF\nRecipes\n{\n\n\tPlank\n\t{\n\t\tcount = 4\n\n\t\tInputs\n\t\t{\n\t\t\tlog = 1\n\t\t}\n\t}\n"
        "\n\tTorch\n\t{\n\t\tcount = 3\n\t}\n}\n");
    EXPECT_EQ(temp.read("Config/keybinds.txt"), kKeybinds);
}

// One failure must not stop the rest: timedata.txt is saved, while crafting.txt is reported, keeps
// its old bytes and stays pending, so a later saveAll() writes the same edit.
TEST_F(ModelTest, AFileThatCannotBeWrittenStaysPending) {
    load();
    model->setBody(block("crafting.txt", "Torch"), "count = 3");
    model->setBody(block("timedata.txt", "TimeData"), "secondsPerDay = 900");
    fs::permissions(temp / "Data/crafting.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    auto failures = model->saveAll();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, "crafting.txt");
    EXPECT_EQ(pending(), Paths{"crafting.txt"});
    EXPECT_EQ(temp.read("Data/crafting.txt"), kCrafting);
    EXPECT_NE(temp.read("Data/timedata.txt").find("secondsPerDay = 900"), std::string::npos);

    fs::permissions(temp / "Data/crafting.txt", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(model->saveAll().empty());
    EXPECT_TRUE(pending().empty());
}

// The linked folder gets a path under ../FX, but its file lies in another tree, so saving must
// judge by the real place. fire.txt is outside Data and still written: the boundary is the folder
// around Data.
TEST_F(ModelTest, NothingOutsideTheContentTreeIsWritten) {
    TempTree outside;
    outside.write("Ext/ext.txt", "Ext\n{\n\ta = 1\n}\n");
    fs::create_directory_symlink(outside / "Ext", temp / "Fx/emitters/Ext");
    load();
    model->setBody(block("../FX/Emitters/Ext/ext.txt", "Ext"), "a = 2");
    model->setBody(block("../FX/Emitters/Fire/fire.txt", "Emitter"), "rate = 6");

    auto failures = model->saveAll();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, "../FX/Emitters/Ext/ext.txt");
    EXPECT_EQ(outside.read("Ext/ext.txt"), "Ext\n{\n\ta = 1\n}\n");
    EXPECT_NE(temp.read("Fx/emitters/Fire/fire.txt").find("rate = 6"), std::string::npos);
}

// The bundled data files read back unchanged from the form the editor writes.
TEST(BundledData, RoundTripsByteForByte) {
    fs::path data = fs::path(VORRICK_SOURCE_DIR) / "Assets" / "Data";
    FieldwrightModel model(data);
    Recorder outline;
    model.load(outline);
    // The bundled files are part of the source tree: none found is a fault.
    ASSERT_FALSE(model.documents().empty()) << "no bundled data files in " << data;
    EXPECT_FALSE(model.foundNoFixedFile());
    // Compares the editor's text with the text made after reading it back, all in memory. The
    // bytes on disk are not compared, so a bundled file may be laid out differently.
    for (const auto& file : model.documents()) {
        DataFile reread;
        ASSERT_TRUE(reread.loadFromText(file->path, file->text())) << file->path;
        EXPECT_EQ(reread.text(), file->text()) << file->path;
    }
}

// Started anywhere but the data folder, the editor says what it needs.
TEST(ModelMissingFiles, TheNoticeNamesTheFolderAndTheFilesNotFound) {
    TempTree elsewhere;
    FieldwrightModel empty(elsewhere.folder("Data"));
    Recorder r1;
    empty.load(r1);
    EXPECT_EQ(empty.missingFiles().size(), 10u);
    EXPECT_TRUE(empty.foundNoFixedFile());
    std::string notice = empty.missingFilesNotice();
    EXPECT_NE(notice.find("Fieldwright edits the game's data folder"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Not found in " + (elsewhere / "Data").string() + ":"), std::string::npos) << notice;
    // The leading space ties the match to the start of a listed path, so a longer path ending in
    // the same file name does not count.
    EXPECT_NE(notice.find(" materials.txt"), std::string::npos) << notice;
    EXPECT_NE(notice.find(" ../Config/user_config.txt"), std::string::npos) << notice;

    TempTree tree;
    tree.write("Data/materials.txt", "Materials\n{\n}\n");
    tree.write("Data/timedata.txt", "TimeData\n{\n}\n");
    tree.write("Data/crafting.txt", "no block at all\n");  // unreadable counts as not found
    FieldwrightModel some(tree / "Data");
    Recorder r2;
    some.load(r2);
    // Two of the ten fixed files can be read, which leaves 8 missing. The introduction belongs to
    // the case where none is found, so it must be gone from this notice.
    EXPECT_FALSE(some.foundNoFixedFile());
    EXPECT_EQ(some.missingFiles().size(), 8u);
    notice = some.missingFilesNotice();
    EXPECT_EQ(notice.find("Fieldwright edits"), std::string::npos) << notice;
    EXPECT_EQ(notice.find(" materials.txt"), std::string::npos) << notice;
    EXPECT_EQ(notice.find(" timedata.txt"), std::string::npos) << notice;
    EXPECT_NE(notice.find(" crafting.txt"), std::string::npos) << notice;

    for (const char* file :
         {"Config/user_config.txt", "Config/keybinds.txt", "Config/debug_keybinds.txt", "Sound/soundlist.txt",
          "Data/Generation/generation.txt", "Data/crafting.txt", "Data/billboard.txt", "Data/fonts.txt"})
        tree.write(file, "Block\n{\n}\n");
    FieldwrightModel all(tree / "Data");
    Recorder r3;
    all.load(r3);
    EXPECT_TRUE(all.missingFiles().empty());
    EXPECT_EQ(all.missingFilesNotice(), "");
}
