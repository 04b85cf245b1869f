/*
 * Builds DedicatedServerConfig objects over real files in a temporary home and checks what they
 * read, clamp, write and create. Each test arranges the disk first, because constructing the
 * config is the only call made: loading, clamping, folder creation and first-run writing all
 * happen there. Results are then read from the public fields, the file's bytes and the captured
 * log. The log gathers messages across constructions, so tests that build several configs clear it
 * between them.
 */
#include "TempServerHome.h"
#include "Keepwatch/DedicatedServerConfig.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"
#include "support/LogCapture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
class DedicatedServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmp = std::make_unique<TempServerHome>();
        log = std::make_unique<LogCapture>();
    }
    // Members are released in the reverse of the order SetUp made them, so the log capture ends
    // while the temporary home still exists.
    void TearDown() override {
        log.reset();
        tmp.reset();
    }
    // Replaces any earlier config file. Binary mode keeps line ends exactly as given, which the
    // byte comparison relies on, and the unnamed stream closes at the end of the statement, so the
    // text is on disk before a config is built.
    void writeFile(const std::string& text) {
        fs::create_directories("Config");
        std::ofstream("Config/dedicated_server.txt", std::ios::binary) << text;
    }
    bool logged(const std::wstring& part) const { return log->contains(part); }
    std::unique_ptr<TempServerHome> tmp;
    std::unique_ptr<LogCapture> log;
};
}  // namespace

TEST_F(DedicatedServerConfigTest, FirstRunWritesTheNineKeys) {
    fs::create_directories("Config");
    DedicatedServerConfig config;
    EXPECT_TRUE(
        logged(L"Failed to successfully parse dedicated_server.txt!  This is fine for first run, the file "
               L"will be generated.\n"));
    std::string bytes;
    ASSERT_TRUE(FileSystem::readFile("Config/dedicated_server.txt", bytes));
    // A generated file starts with the UTF-8 byte order mark and an empty line and uses CRLF
    // throughout. The empty lists and the generator keys are left out.
    EXPECT_EQ(bytes,
              "\xEF\xBB\xBF\r\nDedicated Server Config\r\n{\r\n\tworkingDirectory = \"\"\r\n"
              "\tfallbackDirectory = \"Assets\"\r\n\tautoSaveTime = 0\r\n\tserverSave = \"\"\r\n\tgameMode = 0\r\n"
              "\ttcpPort = 6600\r\n\tmaxClients = 20\r\n\tworldRadius = 10\r\n\tplayersRequired = 2\r\n}\r\n");
    EXPECT_TRUE(config.mapCycle.empty());
    EXPECT_TRUE(config.ops.empty());
    EXPECT_TRUE(config.bans.empty());
    EXPECT_EQ(config.tcpPort, 6600);
    // Without a Config folder the file is still made for the operator.
    fs::remove_all("Config");
    DedicatedServerConfig again;
    EXPECT_TRUE(fs::exists("Config/dedicated_server.txt"));
}

TEST_F(DedicatedServerConfigTest, ReadsKeysAndListsAndNeverRewritesAReadableFile) {
    // Valid values are mixed with ones that must not be taken: a key in the wrong case, a number
    // for serverSave, a quoted string for maxClients and a vector under a key that no check reads.
    const std::string text =
        "Anything\n{\n"
        "\ttcpPort = 7000.9\n\tgameMode = -1\n\tWorkingDirectory = \"ignored\"\n\tfallbackDirectory = \"Data2\"\n"
        "\tgeneratorName = \"Default\"\n\tgeneratorVersion = 3\n\tserverSave = 5\n\tmaxClients = \"8\"\n"
        "\tautoSaveTime = 2.5\n\tpos = <1,2,3>\n"
        "\tMapCycle\n\t{\n\t\tWorldOne\n\t\tWorldTwo\n\t\tWorldOne\n\t}\n"
        "\tOps\n\t{\n\t\tAlice\n\t}\n\tBans\n\t{\n\t\tMallory\n\t\tEve\n\t}\n}\n";
    writeFile(text);
    DedicatedServerConfig config;
    // The fraction is cut off, not rounded: 7000.9 gives 7000.
    EXPECT_EQ(config.tcpPort, 7000);
    EXPECT_EQ(config.gameMode, -1);
    EXPECT_EQ(config.workingDirectory, L"");
    EXPECT_EQ(config.fallbackDirectory, L"Data2");
    EXPECT_EQ(config.generatorName, L"Default");
    EXPECT_EQ(config.generatorVersion, 3);
    EXPECT_EQ(config.serverSave, L"");
    // A value of the wrong type leaves the default, so "8" in quotes still gives 20.
    EXPECT_EQ(config.maxClients, 20);
    EXPECT_FLOAT_EQ(config.autoSaveTime, 2.5f);
    // The list keeps file order and duplicates: WorldOne appears twice and counts twice.
    ASSERT_EQ(config.mapCycle.size(), 3u);
    EXPECT_EQ(config.mapCycle[0], config.saveDirectory + L"WorldOne");
    EXPECT_EQ(config.mapCycle[1], config.saveDirectory + L"WorldTwo");
    // The test never makes this folder, so loading the cycle has to create it.
    EXPECT_TRUE(fs::is_directory(toNarrow(config.mapCycle[1])));
    EXPECT_EQ(config.ops, std::vector<std::wstring>{L"Alice"});
    EXPECT_EQ(config.bans, (std::vector<std::wstring>{L"Mallory", L"Eve"}));
    std::string bytes;
    ASSERT_TRUE(FileSystem::readFile("Config/dedicated_server.txt", bytes));
    // The text lacks worldRadius and playersRequired, yet the missing keys are not written back.
    EXPECT_EQ(bytes, text);
}

TEST_F(DedicatedServerConfigTest, OutOfRangeSettingsAreClamped) {
    struct Case {
        const char* line;
        // A pointer to member lets one loop check different int settings.
        int DedicatedServerConfig::*field;
        int expected;
    } cases[] = {
        {"maxClients = -1", &DedicatedServerConfig::maxClients, 1},
        {"maxClients = 0", &DedicatedServerConfig::maxClients, 1},
        {"maxClients = 1e12", &DedicatedServerConfig::maxClients, DedicatedServerConfig::kMaxClientsLimit},
        {"tcpPort = 0", &DedicatedServerConfig::tcpPort, 1},
        {"tcpPort = 65535", &DedicatedServerConfig::tcpPort, 65534},
        {"tcpPort = -7", &DedicatedServerConfig::tcpPort, 1},
        {"worldRadius = -3", &DedicatedServerConfig::worldRadius, 1},
        {"playersRequired = 0", &DedicatedServerConfig::playersRequired, 1},
        {"tcpPort = 6601", &DedicatedServerConfig::tcpPort, 6601},
    };
    // 1e12 does not fit a 32-bit int, so the limit has to be applied before the value is narrowed.
    for (const Case& c : cases) {
        // Without this, a message from an earlier row would still be found when the in-range row,
        // 6601, is checked.
        log->lines.clear();
        writeFile(std::string("C\n{\n") + c.line + "\n}\n");
        DedicatedServerConfig config;
        EXPECT_EQ(config.*(c.field), c.expected) << c.line;
        EXPECT_EQ(logged(L"out of range"), c.expected != 6601) << c.line;
    }
    struct SaveCase {
        const char* line;
        float expected;
        // Needs its own flag because -5 and 0 both end as 0, and only -5 may log a message.
        bool clamped;
    } saves[] = {
        {"autoSaveTime = -5", 0.0f, true},
        {"autoSaveTime = 0", 0.0f, false},
        {"autoSaveTime = 4.5", 4.5f, false},
    };
    for (const SaveCase& c : saves) {
        log->lines.clear();
        writeFile(std::string("C\n{\n") + c.line + "\n}\n");
        DedicatedServerConfig config;
        EXPECT_FLOAT_EQ(config.autoSaveTime, c.expected) << c.line;
        EXPECT_EQ(logged(L"autoSaveTime = -5 is out of range; using 0."), c.clamped) << c.line;
    }
}

TEST_F(DedicatedServerConfigTest, SaveFolderLevels) {
    fs::create_directories("Config");
    DedicatedServerConfig first;
    EXPECT_TRUE(logged(L"Save data directory does not exists.  Creating one...\n"));
    fs::path saves = tmp->path() / "home" / "Halvane" / "Vorrick" / "Saves";
    EXPECT_TRUE(fs::is_directory(saves));
    EXPECT_EQ(first.saveDirectory, toWide(saves.generic_string()) + L"/");
    // Maker folder present, product folder missing: made without a message.
    fs::remove_all(tmp->path() / "home" / "Halvane" / "Vorrick");
    log->lines.clear();
    DedicatedServerConfig second;
    EXPECT_FALSE(logged(L"Save data directory"));
    EXPECT_TRUE(fs::is_directory(saves));
    EXPECT_EQ(second.saveDirectory.back(), L'/');
    // Exactly one slash ends the path: the last two characters of "Saves/" are "s/".
    EXPECT_NE(second.saveDirectory.substr(second.saveDirectory.size() - 2), L"//");
}
