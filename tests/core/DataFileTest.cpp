/*
 * Checks the reading and writing of a text format made of named blocks in braces. Loading builds a
 * tree of DataBlock objects holding raw lines and children; process() then sorts one block's lines
 * by type and hands them to its callbacks, without entering the children. Faults in the braces
 * leave a line number in syntaxErrorLine, and load() can also log them and tell the player. The
 * log and the player notices are process-wide objects shared by the tests, so tests that use them
 * have to clear or restore them.
 */
#include "support/TempFolder.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <variant>

namespace {

// What process() hands out, one entry a callback, in order.
struct Recorder {
    std::vector<std::wstring> events;
    // The callbacks capture this, so the recorder must stay where it is and outlive every
    // process() call on the block.
    void bind(DataBlock& b) {
        b.lineCallback = [this](const std::wstring& l) { events.push_back(L"line:" + l); };
        b.stringCallback = [this](const std::wstring& k, const std::wstring& v) {
            events.push_back(L"str:" + k + L"=" + v);
        };
        b.numberCallback = [this](const std::wstring& k, double v) {
            events.push_back(L"num:" + k + L"=" + formatNumber(v));
        };
        b.vec3Callback = [this](const std::wstring& k, float x, float y, float z) {
            events.push_back(L"vec3:" + k + L"=" + formatNumber(x) + L"," + formatNumber(y) + L"," + formatNumber(z));
        };
        b.vec4Callback = [this](const std::wstring& k, float x, float y, float z, float w) {
            events.push_back(L"vec4:" + k + L"=" + formatNumber(x) + L"," + formatNumber(y) + L"," + formatNumber(z) +
                             L"," + formatNumber(w));
        };
    }
    // Default stream precision is six significant digits, so 1000000 is recorded as 1e+06, and the
    // expected strings depend on that.
    static std::wstring formatNumber(double v) {
        std::wostringstream s;
        s << v;
        return s.str();
    }
};

// Loads the text and returns the events of the root block alone. A failed load is reported with
// its text and yields no events.
std::vector<std::wstring> processRoot(const std::string& text) {
    DataFile f;
    EXPECT_TRUE(f.loadFromString(text)) << text;
    Recorder r;
    if (f.root) {
        r.bind(*f.root);
        f.root->process();
    }
    return r.events;
}

}  // namespace

TEST(DataFile, TypesValuesByTheirCharacters) {
    // The characters of the value decide its type: "<" makes a vec3 and "[" a vec4, even inside
    // quotes, before quotes make a string. What remains is read as a number, and a line without
    // "=" is passed on whole.
    auto ev = processRoot(
        "Root\n{\n"
        "\tpos = <1, 2.5, -3>\n"
        "\tcol = [1, 1, 1, 0.5]\n"
        "\tname = \"Player\"\n"
        "\tcount = 5\n"
        "\tflag = true\n"
        "\tMove Forward\n"
        "\tshort = <7>\n"
        "\tweird = \"a<b\"\n"
        "\tbracket = \"x[y\"\n"
        "\tkey\t= 5\n"
        "\t spaced   =   12.5abc  \n"
        "  \tlate = 1\n"
        "\t\"quoted key\" = 3\n"
        "\tempty =\n"
        "\t= 4\n"
        "\tbig = 1e+06\n"
        "}\n");
    // Numbers are read as far as they go: "12.5abc" gives 12.5, "true" and an empty value give 0.
    // Vector components that are not given are 0 too.
    std::vector<std::wstring> expected = {L"vec3:pos=1,2.5,-3", L"vec4:col=1,1,1,0.5", L"str:name=Player",
                                          L"num:count=5", L"num:flag=0", L"line:Move Forward", L"vec3:short=7,0,0",
                                          L"vec3:weird=0,0,0", L"vec4:bracket=0,0,0,0",
                                          // A tab between key and "=" makes the value start with "=": no number.
                                          L"num:key=0", L"num:spaced=12.5",
                                          // Blanks before a tab become the key, so the rest is the value.
                                          L"num:=0", L"num:quoted key=3", L"num:empty=0",
                                          // The key starts after the tabs and equals signs that lead the line.
                                          L"num:4=0", L"num:big=1e+06"};
    EXPECT_EQ(ev, expected);
}

TEST(DataFile, CommentsAndBlankLinesVanish) {
    // A "#" or "//" drops its whole line even inside quotes, so url and tag are gone, not
    // shortened. The byte order mark and the carriage returns leave no trace, and the text after
    // the root's closing brace yields no events.
    auto ev = processRoot(
        "\xEF\xBB\xBF"
        "// header comment\r\n"
        "Root\r\n"
        "{\r\n"
        "\turl = \"http://example\"\r\n"
        "\ttag = \"#1\"\r\n"
        "   \t  \r\n"
        "\tkept = 1\r\n"
        "}\r\n"
        "trailing junk {\r\n");
    EXPECT_EQ(ev, (std::vector<std::wstring>{L"num:kept=1"}));
}

TEST(DataFile, StructureCases) {
    // A block's name must stand on a line of its own with the brace on a later one. Once the root
    // is closed, whatever follows is not read into the tree.
    struct Case {
        const char* name;
        const char* text;
        bool loads;
        const wchar_t* rootName;
        // Lines held by the root itself; those inside a child are not counted.
        size_t lines;
        std::vector<std::wstring> children;
        int errorLine = 0;  // where the text stops reading as written
    } cases[] = {
        {"empty block", "Name\n{\n}\n", true, L"Name", 0, {}},
        {"name and brace on one line", "Name {\n a = 1\n}\n", false, L"", 0, {}, 1},
        {"no file content", "\n  \n# only a comment\n", false, L"", 0, {}, 1},
        {"name only", "Name\n", false, L"", 0, {}, 1},
        {"a name after comments, not opened", "# note\n\nName\na = 1\n{\n}\n", false, L"", 0, {}, 3},
        {"quoted and padded name", "  \"My Root\"  \n{\n}\n", true, L"My Root", 0, {}},
        {"child whose name holds =", "R\n{\nkey = value\n{\n}\n}\n", true, L"R", 0, {L"key = value"}},
        {"children and lines", "R\n{\na = 1\nKid\n{\nb = 2\n}\nc = 3\nKid\n{\n}\n}\n", true, L"R", 2, {L"Kid", L"Kid"}},
        {"missing closing brace keeps what was read",
         "R\n{\na = 1\nb = 2\nKid\n{\nc = 3\n",
         true,
         L"R",
         2,
         {L"Kid"},
         6},
        {"surplus brace closes early", "R\n{\na = 1\n}\nb = 2\n}\n", true, L"R", 1, {}, 5},
        {"brace on a content line closes the block", "R\n{\na = 1\nb = 2 }\nc = 3\n", true, L"R", 1, {}, 5},
        {"a stray brace takes what follows", "R\n{\na = 1\n# note\n\n{\nb = 2\n}\n", true, L"R", 0, {L"a = 1"}, 6},
        {"a missing brace ends the file early", "R\n{\nKid\na = 1\n}\nOther\n{\n}\n}\n", true, L"R", 2, {}, 6},
    };
    // A true result does not mean a clean file: a damaged one still loads if its root block was
    // opened, so only syntaxErrorLine tells the two apart.
    for (const Case& c : cases) {
        DataFile f;
        EXPECT_EQ(f.loadFromString(c.text), c.loads) << c.name;
        EXPECT_EQ(f.syntaxErrorLine, c.errorLine) << c.name;
        if (!c.loads) {
            // A failed load leaves no partial tree behind.
            EXPECT_EQ(f.root, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(f.root, nullptr) << c.name;
        EXPECT_EQ(f.root->name, c.rootName) << c.name;
        EXPECT_EQ(f.root->lines.size(), c.lines) << c.name;
        // Children keep file order, and two with the same name both stay.
        std::vector<std::wstring> kids;
        for (auto& k : f.root->children)
            kids.push_back(k->name);
        EXPECT_EQ(kids, c.children) << c.name;
    }
}

// Content read at start (and again on every state change) with an error in
// it: the player is told once which file and line, whether anything of it
// was read; a file that reads whole or is not there says nothing.
TEST(DataFile, ADamagedFileIsToldToThePlayerOnceWithItsLine) {
    // Keeps the log lines of the expected faults out of the debugger output.
    DebugOutput::getInstance()->setDebuggerSink([](const std::wstring&) {});
    PlayerNotices& notices = EngineGlobals::getInstance()->notices;
    TempFolder tmp;
    // Binary mode keeps the newlines as written. The stream is a temporary, so the file is closed
    // before anything loads it.
    auto write = [&](const char* name, const std::string& text) {
        const std::filesystem::path path = tmp.path / name;
        std::ofstream(path, std::ios::binary) << text;
        return toWide(path.string());
    };
    const std::wstring unclosed = write("unclosed.txt", "R\n{\na = 1\nKid\n{\nb = 2\n");
    const std::wstring unopened = write("unopened.txt", "// recipes\nR\na = 1\n");
    const std::wstring whole = write("whole.txt", "R\n{\na = 1\n}\n");
    const std::wstring missing = toWide((tmp.path / "missing.txt").string());
    // take() returns the pending notices and empties the list, so anything left by earlier tests
    // in this process is cleared first.
    notices.take();

    struct Case {
        const std::wstring& path;
        bool loads;
        int line;
        const wchar_t* told;  // null: nothing
    } cases[] = {
        {unclosed, true, 5, L"has an error at line 5: it is read as far as it goes."},
        {unopened, false, 2, L"has an error at line 2: it is not read, its defaults are used."},
        {whole, true, 0, nullptr},
        {missing, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        DataFile f;
        EXPECT_EQ(f.load(c.path), c.loads) << toNarrow(c.path);
        EXPECT_EQ(f.syntaxErrorLine, c.line) << toNarrow(c.path);
        const std::vector<std::wstring> told = notices.take();
        if (!c.told) {
            EXPECT_TRUE(told.empty()) << toNarrow(c.path);
            continue;
        }
        ASSERT_EQ(told.size(), 1u) << toNarrow(c.path);
        EXPECT_EQ(told[0], L"The data file " + c.path + L" " + c.told);
        // Read again after the player dismissed it: not told again.
        DataFile again;
        // This is a new object, so the record of what was already told has to live outside
        // DataFile.
        again.load(c.path);
        EXPECT_EQ(again.syntaxErrorLine, c.line);
        EXPECT_TRUE(notices.take().empty()) << toNarrow(c.path);
    }

    // A file read after a damaged one starts clean; an owner that tells the
    // player itself keeps the fault to itself.
    const std::wstring other = write("other.txt", "R\n{\n}\n}\n");
    DataFile f;
    f.noticeDamage = false;
    ASSERT_TRUE(f.load(other));
    EXPECT_EQ(f.syntaxErrorLine, 4);
    // The same object is used again: a failed load must also drop the tree and the error line of
    // the load before it.
    EXPECT_FALSE(f.load(missing));
    EXPECT_EQ(f.syntaxErrorLine, 0);
    EXPECT_EQ(f.root, nullptr);
    EXPECT_TRUE(notices.take().empty());
    // The silent sink was set on this instance, so it goes with it and does not carry over into
    // later tests.
    DebugOutput::destroyInstance();
}

// The bundled data files read whole: a fault in one would greet every
// player with a notice at start.
TEST(DataFile, EveryShippedDataFileReadsWhole) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(VORRICK_SOURCE_DIR) / "Assets"))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes failures appear in the same order on
    // every run.
    std::sort(files.begin(), files.end());
    // If the search found nothing, the loop below would pass without checking a single file.
    ASSERT_GT(files.size(), 20u);
    for (const auto& file : files) {
        DataFile f;
        // Faults are reported by the expectations here, so nothing is added to the shared notices.
        f.noticeDamage = false;
        EXPECT_TRUE(f.load(toWide(file.string()))) << file;
        EXPECT_EQ(f.syntaxErrorLine, 0) << file << ": " << toNarrow(f.syntaxError);
    }
}

TEST(DataFile, FindChildIsExactAndFirst) {
    DataFile f;
    ASSERT_TRUE(f.loadFromString("R\n{\nKid\n{\na = 1\n}\nKid\n{\nb = 2\n}\nkid\n{\n}\n}\n"));
    DataBlock* first = f.root->findChild(L"Kid");
    ASSERT_NE(first, nullptr);
    // Of two children with the same name the first in file order is returned, and "kid" in another
    // case is a different name.
    EXPECT_EQ(first, f.root->children[0].get());
    EXPECT_EQ(f.root->findChild(L"kid"), f.root->children[2].get());
    EXPECT_EQ(f.root->findChild(L"Ki"), nullptr);
    // Children are not descended into by process.
    Recorder r;
    // The root has no lines of its own, only children, so a single event would mean that process()
    // went into them.
    r.bind(*f.root);
    f.root->process();
    EXPECT_TRUE(r.events.empty());
}

TEST(DataFile, LongLinesAreReadIn255UnitPieces) {
    std::string line(300, 'a');
    DataFile f;
    ASSERT_TRUE(f.loadFromString("R\n{\n" + line + "\nx = 1\n}\n"));
    // The 300 characters split into 255 and 45, and "x = 1" is the third line. The newline stays
    // with the last piece, which is how a cut piece differs from a complete line.
    ASSERT_EQ(f.root->lines.size(), 3u);
    EXPECT_EQ(f.root->lines[0].size(), 255u);
    EXPECT_EQ(f.root->lines[1], std::wstring(45, L'a') + L"\n");
    // A character outside the basic plane takes two of the 255 units and is
    // never split.
    std::string wide = std::string(254, 'b') + "\xF0\x9F\x98\x80" + "c";
    // After 254 letters one unit is left, too few for the pair, so the first piece ends at 254 and
    // the character opens the next. The "c" is a separate literal because a hex escape would take
    // it as another digit.
    ASSERT_TRUE(f.loadFromString("R\n{\n" + wide + "\n}\n"));
    ASSERT_EQ(f.root->lines.size(), 2u);
    EXPECT_EQ(f.root->lines[0], std::wstring(254, L'b'));
    EXPECT_EQ(f.root->lines[1], L"\U0001F600c\n");
}

TEST(DataFile, WriterGivesTheExactBytes) {
    // The writer keeps the nesting depth in the object between calls, which sets the tabs, so
    // every writeBlockStart needs its writeBlockEnd on the same DataFile.
    DataFile f;
    std::ostringstream out;
    f.writeBlockStart(out, L"GameConfig");
    f.writeNumber(out, L"soundVolume", 1.0);
    // Six significant digits are written, so 12345678 comes out as 1.23457e+07 and the lower
    // digits are lost.
    f.writeNumber(out, L"big", 12345678);
    f.writeString(out, L"playerName", L"Player");
    // The last argument turns the quotes off.
    f.writeString(out, L"raw", L"x", false);
    f.writeBlockStart(out, L"Child");
    f.writeNumber(out, L"size", 2);
    f.writeBlockEnd(out);
    f.writeBlockEnd(out);
    EXPECT_EQ(out.str(),
              "\r\nGameConfig\r\n{\r\n\tsoundVolume = 1\r\n\tbig = 1.23457e+07\r\n\tplayerName = \"Player\"\r\n"
              "\traw = x\r\n\r\n\tChild\r\n\t{\r\n\t\tsize = 2\r\n\t}\r\n}\r\n");

    TempFolder tmp;
    // Nothing here creates the Config folder, so save() has to.
    std::wstring path = toWide((tmp.path / "Config" / "out.txt").string());
    ASSERT_TRUE(DataFile::save(path, out.str()));
    std::string bytes;
    ASSERT_TRUE(FileSystem::readFile(toNarrow(path), bytes));
    // save() puts a UTF-8 byte order mark in front of the text, and load() must skip it or it
    // would become part of the root's name.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + out.str());
    DataFile back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.root->name, L"GameConfig");
    ASSERT_NE(back.root->findChild(L"Child"), nullptr);
}

TEST(DataFile, UnsafeStringValuesReadBackAsWritten) {
    DebugOutput::getInstance()->setDebuggerSink([](const std::wstring&) {});
    // Most of these would break the file if written as they are: "#" or "//" would drop the line,
    // "}" would end the block, a newline or too great a length would split the setting, and "<" or
    // "[" would turn the string into a vector.
    const std::wstring values[] = {
        L"plain",
        L"say \"hi\"",
        L"#1 player",
        L"http://site",
        L"a{b}c",
        L"two\nlines",
        L"x<y",
        L"[tag]",
        L"\u00FC\u00DF \U0001F600",
        std::wstring(400, L'z'),
    };
    DataFile f;
    std::ostringstream out;
    f.writeBlockStart(out, L"R");
    for (size_t i = 0; i < std::size(values); ++i)
        f.writeString(out, L"k" + std::to_wstring(i), values[i]);
    // Written after the overlong value, so it is lost if any value before it damages the
    // structure.
    f.writeNumber(out, L"after", 7);
    f.writeBlockEnd(out);

    DataFile back;
    ASSERT_TRUE(back.loadFromString(out.str()));
    std::vector<std::pair<std::wstring, std::wstring>> strings;
    double after = 0;
    back.root->stringCallback = [&](const std::wstring& k, const std::wstring& v) { strings.push_back({k, v}); };
    back.root->numberCallback = [&](const std::wstring& k, double v) {
        if (k == L"after")
            after = v;
    };
    back.root->process();
    // Every value comes back as a string, and the later setting survives.
    ASSERT_EQ(strings.size(), std::size(values));
    EXPECT_EQ(after, 7);
    for (size_t i = 0; i < std::size(values); ++i) {
        std::wstring expected = values[i];
        // The value has to fit one 255-unit piece with the rest of its line: 1 for the tab, 2 for
        // a key such as k0, 5 for " = " and the two quotes. That leaves 247, one less once the key
        // has two digits.
        DataFile::sanitizeValue(expected, 255 - (1 + 2 + 5 + (i >= 10 ? 1 : 0)));
        EXPECT_EQ(strings[i].second, expected) << i;
    }
    // The loop above computes its expectation with sanitizeValue itself, so it cannot show a wrong
    // replacement. These fixed results can: "//" must shrink to one slash, while umlauts and the
    // emoji pass unchanged.
    EXPECT_EQ(strings[0].second, L"plain");
    EXPECT_EQ(strings[3].second, L"http:/site");
    EXPECT_EQ(strings[8].second, L"\u00FC\u00DF \U0001F600");
    EXPECT_LE(strings[9].second.size(), 255u);
    DebugOutput::destroyInstance();
}

// Nothing is compared here: the test passes if loading and processing survive 3000 damaged texts.
TEST(DataFile, RandomAndTruncatedInputNeverCrashes) {
    const std::string seedText =
        "\xEF\xBB\xBFRoot\r\n{\r\n\ta = 1\r\n\tb = <1,2,3>\r\n\tc = [1,2,3,4]\r\n\td = \"s\"\r\n"
        "\tKid\r\n\t{\r\n\t\te = 2\r\n\t}\r\n\tbare line\r\n}\r\n";
    // A fixed seed gives the same sequence on each run, so a failing iteration can be repeated.
    std::mt19937 rng(7);
    // The format's own characters, plus bytes that form UTF-8 only in the right order and 0xFF,
    // which is never valid in it. Single edits therefore produce broken sequences as well.
    const char alphabet[] = "{}=<>[]\",#/ \t\r\nab1.-\xC3\xBC\xF0\x9F\x98\x80\xFF";
    for (int iter = 0; iter < 3000; ++iter) {
        // The + 1 allows the full text as well as the empty one.
        std::string text = seedText.substr(0, rng() % (seedText.size() + 1));
        int edits = rng() % 8;
        for (int e = 0; e < edits; ++e) {
            // An empty text is handled apart, since the modulo would divide by zero; the edit is
            // then always an insertion at 0.
            size_t pos = text.empty() ? 0 : rng() % text.size();
            // The - 1 leaves out the terminating null of the literal.
            char c = alphabet[rng() % (sizeof(alphabet) - 1)];
            if (rng() % 2 && !text.empty())
                text[pos] = c;
            else
                text.insert(text.begin() + pos, c);
        }
        // Up to 599 extra characters take some texts past the 255-unit line limit.
        if (iter % 50 == 0)
            text += std::string(rng() % 600, 'q');
        DataFile f;
        if (f.loadFromString(text)) {
            // process() does not descend, so the tree is walked with a stack of its own. A
            // recorder lives for one pass only, which is enough because each block is processed
            // once.
            std::vector<DataBlock*> stack{f.root.get()};
            while (!stack.empty()) {
                DataBlock* b = stack.back();
                stack.pop_back();
                Recorder r;
                r.bind(*b);
                b->process();
                for (auto& k : b->children)
                    stack.push_back(k.get());
            }
        }
    }
}

// A file whose braces do not match is named with the line, once, however
// much of it is read.
TEST(DataFile, ASyntaxErrorIsLoggedOnceWithFileAndLine) {
    TempFolder folder(true);
    std::ofstream("materials.txt") << "Materials\n{\n\tStone\n\ta = 1\n\t}\n\tDirt\n\t{\n\t}\n}\n";
    std::vector<std::wstring> lines;
    DebugOutput::getInstance()->setOwnerThread();
    DebugOutput::getInstance()->setDebuggerSink([&](const std::wstring& l) { lines.push_back(l); });
    DataFile file;
    EXPECT_TRUE(file.load(L"materials.txt"));
    // The sink refers to the local vector, so it is removed before that goes out of scope.
    DebugOutput::getInstance()->setDebuggerSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"materials.txt, line 6: text after the file's block has ended"), std::wstring::npos)
        << lines[0];
}
