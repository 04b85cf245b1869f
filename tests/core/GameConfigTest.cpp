/*
 * Runs the settings class through load, clamp, save and reload using real files in a temporary
 * working folder. Constructing a GameConfig reads Config/user_config.txt, and on a first run also
 * writes it, so tests prepare the file before the constructor and build a second object to see
 * what save stored. Log lines are caught in a vector, and notices for the player are taken from
 * the shared EngineGlobals instance. The data home is redirected through the environment, which
 * keeps save folders inside the temporary tree.
 */
#include "support/TempFolder.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FileSystem.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A working folder of its own and a data home of its own for each test.
class GameConfigTest : public ::testing::Test {
protected:
    // The order matters: the working folder and XDG_DATA_HOME must be in place before a test
    // constructs a GameConfig. Setting the owner thread makes log lines arrive during the
    // constructor and not at a later flush.
    void SetUp() override {
        tmp = std::make_unique<TempFolder>(true);
        dataHome = tmp->path / "home";
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        DebugOutput::destroyInstance();
        DebugOutput::getInstance()->setOwnerThread();
        DebugOutput::getInstance()->setDebuggerSink([this](const std::wstring& s) { log.push_back(s); });
    }
    // The logger goes first because its sink writes into this fixture. The temporary folder goes
    // last, once nothing should use its paths.
    void TearDown() override {
        DebugOutput::destroyInstance();
        unsetenv("XDG_DATA_HOME");
        tmp.reset();
    }
    // Wraps the body in the GameConfig block, so each body has to end with its own line break.
    // Binary mode keeps the bytes as given. The file has bare line feeds and no signature, unlike
    // the one save writes, and the parser has to accept both.
    void writeConfig(const std::string& body) {
        fs::create_directories("Config");
        std::ofstream("Config/user_config.txt", std::ios::binary) << "GameConfig\n{\n" << body << "}\n";
    }
    std::string readConfig() {
        std::string bytes;
        FileSystem::readFile("Config/user_config.txt", bytes);
        return bytes;
    }

    std::unique_ptr<TempFolder> tmp;
    fs::path dataHome;
    std::vector<std::wstring> log;
};

}  // namespace

TEST_F(GameConfigTest, FirstRunWritesDefaultsAndReadsThemBack) {
    GameConfig config;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0],
              L"[Parsing, Info]\tFailed to successfully parse gameconfig.txt!  This is fine for first run, the file "
              L"will be generated.\n");
    // A file that names no workingDirectory leaves this list empty, so the entry shows that the
    // generated file was read back.
    EXPECT_EQ(config.searchFolders, std::vector<std::wstring>{L"./"});
    // The whole file is compared byte by byte: signature, an empty first line, Windows line ends,
    // key order and number format. Adding, renaming or moving a setting in the writer means
    // changing this text too.
    EXPECT_EQ(readConfig(),
              "\xEF\xBB\xBF\r\nGameConfig\r\n{\r\n"
              "\tsoundVolume = 1\r\n\tgammaCorrection = 2.2\r\n\tambientSoundVolume = 1\r\n\tviewDistance = 5\r\n"
              "\tobjectDistance = 5\r\n\tparticleLimit = 1\r\n\ttextureFilter = 1\r\n\ttheOneBiome = \"\"\r\n"
              "\tdisableSound = 0\r\n\tmouseSensitivity = 0.01\r\n\tshadowQuality = 2\r\n\tuseManifest = 0\r\n"
              "\tinvertMouse = 0\r\n\tshowGrass = 4\r\n\tworkingDirectory = \"./\"\r\n"
              "\tfallbackDirectory = \"Assets\"\r\n\twindowWidth = 1600\r\n\twindowHeight = 900\r\n"
              "\tfullscreen = 0\r\n\tautoSaveTime = 3\r\n\tvsync = 0\r\n\tfov = 60\r\n\tplayerName = \"Player\"\r\n"
              "\tlastIPAddress = \"\"\r\n\trenderClouds = 1\r\n\tgameMode = 0\r\n\tmaxPlayers = 10\r\n"
              "\tminPlayers = 2\r\n\tdevMode = 0\r\n\tuseEmfCaching = 0\r\n\ttcpPort = 6600\r\n\tbloom = 1\r\n}\r\n");
}

TEST_F(GameConfigTest, ClampsFlagsAndOddValues) {
    writeConfig(
        "viewDistance = 2.9\nobjectDistance = 100\nparticleLimit = -1\ntextureFilter = 9\nshadowQuality = -5\n"
        "useManifest = 0.5\nfullscreen = 0.5\ninvertMouse = -2\nuseEmfCaching = 1\ntheOneBiome = \"SnowY Peaks\"\n"
        "tcpPort = 1e30\nwindowWidth = -20\nmaxPlayers = nan\nplayerName = 5\nsoundVolume = \"0.3\"\n"
        "unknownKey = 3\nViewDistance = 20\n");
    GameConfig config;
    // The out-of-range values end at the nearest limit: 2.9 becomes 3, 100 becomes 30, 9 becomes 6
    // and -5 becomes 0. The last line of the file, ViewDistance = 20, has no effect because key
    // names are matched with case.
    EXPECT_EQ(config.viewDistance, 3);
    EXPECT_EQ(config.objectDistance, 30);
    EXPECT_EQ(config.particleLimit, 0);
    EXPECT_EQ(config.textureFilter, 6);
    EXPECT_EQ(config.shadowQuality, 0);
    // Flags do not share one conversion: 0.5 turns useManifest on but leaves fullscreen off. A
    // negative value such as -2 counts as on for invertMouse.
    EXPECT_TRUE(config.useManifest);
    EXPECT_FALSE(config.fullscreen);
    EXPECT_TRUE(config.invertMouse);
    EXPECT_TRUE(config.useEmfCaching);
    // The biome name is stored in lower case, and save writes it back that way.
    EXPECT_EQ(config.theOneBiome, L"snowy peaks");
    EXPECT_EQ(config.tcpPort, 2147483647);  // saturates rather than overflowing
    EXPECT_EQ(config.windowWidth, -20);     // stored as it comes
    // Not-a-number becomes 0, not the default of 10.
    EXPECT_EQ(config.maxPlayers, 0);
    EXPECT_EQ(config.playerName, L"Player");  // a number for a string key is ignored
    // A quoted "0.3" is a string, so this number key ignores it and keeps its default of 1.
    EXPECT_FLOAT_EQ(config.soundVolume, 1.0f);
    ASSERT_TRUE(config.save());
    std::string bytes = readConfig();
    EXPECT_NE(bytes.find("useEmfCaching = 1"), std::string::npos);
    EXPECT_NE(bytes.find("theOneBiome = \"snowy peaks\""), std::string::npos);
}

TEST_F(GameConfigTest, SearchFoldersAndAssetPaths) {
    // The key may be repeated. Each non-empty value is added to the search list in file order, the
    // empty one is skipped, and workingDirectory itself ends up as the last value, "extra".
    writeConfig(
        "workingDirectory = \"mods/\"\nworkingDirectory = \"\"\nworkingDirectory = \"./\"\n"
        "workingDirectory = \"extra\"\n");
    fs::create_directories("mods/Data");
    std::ofstream("mods/Data/only_in_mods.txt") << "x";
    fs::create_directories("Assets/Data");
    std::ofstream("Assets/Data/Fonts.txt") << "x";
    std::ofstream("here.txt") << "x";
    GameConfig config;
    EXPECT_EQ(config.searchFolders, (std::vector<std::wstring>{L"mods/", L"./", L"extra"}));
    EXPECT_EQ(config.workingDirectory, L"extra");
    // The search folders are tried in turn, ignoring case and accepting backslashes, and the hit
    // is returned with its spelling on disk. If none has the file, the fallback folder is used.
    EXPECT_EQ(config.getAssetPath(L"Data/only_in_mods.txt"), L"mods/Data/only_in_mods.txt");
    EXPECT_EQ(config.getAssetPath(L"Data\\ONLY_IN_MODS.txt"), L"mods/Data/only_in_mods.txt");
    EXPECT_EQ(config.getAssetPath(L"here.txt"), L"./here.txt");
    EXPECT_EQ(config.getAssetPath(L"data/fonts.txt"), L"Assets/Data/Fonts.txt");
    // A file found nowhere still yields a path, under the fallback folder and spelled as asked, so
    // a returned path does not prove that the file exists.
    EXPECT_EQ(config.getAssetPath(L"Data/missing.txt"), L"Assets/Data/missing.txt");
    // Saving writes just the one workingDirectory value, so the other search folders are gone
    // after a reload.
    ASSERT_TRUE(config.save());
    GameConfig again;
    EXPECT_EQ(again.searchFolders, std::vector<std::wstring>{L"extra"});
}

TEST_F(GameConfigTest, NoSearchFoldersResolvesUnderTheFallback) {
    writeConfig("fallbackDirectory = \"Content/\"\n");
    GameConfig config;
    EXPECT_TRUE(config.searchFolders.empty());
    // The slash that ends "Content/" is not doubled when the path is joined, and neither the
    // folder nor the file has to exist.
    EXPECT_EQ(config.getAssetPath(L"Data/x.txt"), L"Content/Data/x.txt");
}

TEST_F(GameConfigTest, UserKeybindsRoundTrip) {
    // Keybinds sit in a nested block that maps a key combination to an action. Two combinations
    // may share an action, as Ctrl+K and A do here.
    writeConfig("User Keybinds\n{\n\"Ctrl+K\" = \"Open Chat\"\n\"A\" = \"Open Chat\"\n\"F5\" = \"Screenshot\"\n}\n");
    GameConfig config;
    ASSERT_EQ(config.userKeybinds.size(), 3u);
    EXPECT_EQ(config.findUserKeybind(L"Open Chat"), L"A");  // the combination that sorts first
    EXPECT_EQ(config.findUserKeybind(L"Screenshot"), L"F5");
    // An action without a binding gives an empty string.
    EXPECT_EQ(config.findUserKeybind(L"None"), L"");
    ASSERT_TRUE(config.save());
    GameConfig again;
    EXPECT_EQ(again.userKeybinds, config.userKeybinds);
}

TEST_F(GameConfigTest, UnsafePlayerNameDoesNotResetLaterSettings) {
    {
        GameConfig config;
        // The name holds characters that mean something to the file format: a quote, braces, a
        // line break and comment marks. tcpPort and bloom are written after playerName, so a name
        // that ended its string or the block early would cost them their values.
        config.playerName = L"Evil\"}\n{ # // name";
        config.tcpPort = 7000;
        config.bloom = false;
        ASSERT_TRUE(config.save());
    }
    GameConfig again;
    EXPECT_EQ(again.tcpPort, 7000);
    EXPECT_FALSE(again.bloom);
    // The quote, braces, line break and # are gone and the double slash is down to one. The two
    // spaces are those that stood around the #.
    EXPECT_EQ(again.playerName, L"Evil  / name");
}

// A file that cannot be read whole is kept beside for the player, the
// settings in it are still used, and the player is told which file and line.
TEST_F(GameConfigTest, ADamagedFileIsKeptBesideAndItsReadableSettingsUsed) {
    const std::string damaged =
        "GameConfig\n{\n\ttcpPort = 7000\n\tbloom = 0\n{\n\tplayerName = \"Alice\"\n"
        "\tfov = 75\n}\n";
    fs::create_directories("Config");
    std::ofstream("Config/user_config.txt", std::ios::binary) << damaged;
    // Notices live in a shared instance, and taking them empties the list. Doing so here keeps
    // those of earlier tests out of the count below.
    EngineGlobals::getInstance()->notices.take();
    {
        GameConfig config;
        EXPECT_EQ(config.tcpPort, 7000);
        EXPECT_EQ(config.playerName, L"Alice") << "the settings after the stray brace";
        EXPECT_EQ(config.fov, 75.0f);
        const std::vector<std::wstring> told = EngineGlobals::getInstance()->notices.take();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(L"Config/user_config.txt could not be read whole (line 5)"), std::wstring::npos)
            << told[0];
        EXPECT_NE(told[0].find(L"kept as Config/user_config.txt.bad"), std::wstring::npos) << told[0];
        bool logged = false;
        for (const std::wstring& line : log)
            logged = logged || line.find(L"Config/user_config.txt, line 5:") != std::wstring::npos;
        EXPECT_TRUE(logged);
        // Saving replaces the damaged file but must not touch the copy beside it, which is
        // compared with the original bytes next.
        ASSERT_TRUE(config.save());
    }
    std::string kept;
    ASSERT_TRUE(FileSystem::readFile("Config/user_config.txt.bad", kept));
    EXPECT_EQ(kept, damaged);
    // Written anew, the file reads whole with the player's settings.
    GameConfig again;
    EXPECT_EQ(again.playerName, L"Alice");
    EXPECT_TRUE(EngineGlobals::getInstance()->notices.take().empty());

    // Nothing readable at all: kept too, before the defaults are written.
    std::ofstream("Config/user_config.txt", std::ios::binary | std::ios::trunc) << "not a settings file";
    // The constructor alone makes the copy, replacing the earlier .bad file, so only the latest
    // damaged version is kept.
    GameConfig fresh;
    ASSERT_TRUE(FileSystem::readFile("Config/user_config.txt.bad", kept));
    EXPECT_EQ(kept, "not a settings file");
    EXPECT_EQ(EngineGlobals::getInstance()->notices.take().size(), 1u);
}

TEST_F(GameConfigTest, SaveFolderChainIsCreated) {
    GameConfig config;
    fs::path expected = dataHome / "Halvane" / "Vorrick" / "Saves";
    EXPECT_TRUE(fs::is_directory(expected));
    // The stored folder uses forward slashes and ends with one.
    EXPECT_EQ(config.saveFolder, toWide(expected.generic_string()) + L"/");
    bool logged = false;
    for (auto& l : log)
        logged |= l.find(L"Save data directory does not exists.  Creating one...") != std::wstring::npos;
    EXPECT_TRUE(logged);
    // Emptied so that the loop below sees only the second object's lines. The folder exists by
    // then, so no creation message may appear.
    log.clear();
    GameConfig second;
    for (auto& l : log)
        EXPECT_EQ(l.find(L"Save data directory"), std::wstring::npos);
    EXPECT_EQ(second.saveFolder, config.saveFolder);
}

TEST_F(GameConfigTest, MissingConfigFolderIsCreatedOnSave) {
    // This constructor neither reads nor writes the settings file, so the Config folder is still
    // absent until save creates it.
    GameConfig config(GameConfig::DefaultsOnly{});
    EXPECT_FALSE(fs::exists("Config"));
    ASSERT_TRUE(config.save());
    EXPECT_TRUE(fs::exists("Config/user_config.txt"));
}
