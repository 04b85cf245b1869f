/*
 * Runs chat and slash command lines through GameCommands and checks three things: the reply text,
 * the settings changed in GameConfig, and the requests made of the playing state. The fixture
 * connects the commands to a recording host and a config, and its run helper passes one line in
 * and hands the reply back. Lines can be typed locally, come from the server, or arrive as relayed
 * packets, and each route has its own permission rules. Host and config keep their state within a
 * test, so many expectations rely on the lines run before them.
 */
#include "app/states/GameCommands.h"
#include "app/states/ICommandHost.h"
#include "core/DebugOutput.h"
#include "core/GameConfig.h"
#include "network/common/GenericPacket.h"
#include "support/LogCapture.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Records what the commands asked of the playing state.
struct FakeHost : ICommandHost {
    // Operator by default, so that tests not about permissions get past the gate; the gate test
    // turns it off.
    bool op = true;
    bool hosting = false;
    // Each list keeps its calls in order, so a test can look at the newest entry with back() or
    // prove silence by an unchanged size.
    std::vector<std::wstring> forwarded, chatSent, chatLines, helpLines, centre;
    double clock = 1200.0, rate = 1.0;
    int hudApplied = 0, quits = 0;
    // A negative start value shows that no field of view was ever applied, because the tests
    // expect positive ones.
    float fov = -1.0f;
    std::vector<double> damage;
    std::vector<std::pair<float, bool>> volumes;
    // The two known sounds, one of each kind, so both wordings of the play reply can be reached.
    // Any other name counts as not found.
    std::map<std::wstring, SoundKind> sounds{{L"Thud", SoundKind::Positional}, {L"Wind", SoundKind::Stereo}};
    std::vector<std::pair<std::wstring, float>> played;
    std::vector<std::wstring> spawned;
    int resets = 0;

    bool isOperator() const override { return op; }
    void forwardCommand(const std::wstring& line) override { forwarded.push_back(line); }
    void sendChat(const std::wstring& line) override { chatSent.push_back(line); }
    std::wstring ownPlayerName() const override { return L"Ada"; }
    void pushChatLine(const std::wstring& line) override { chatLines.push_back(line); }
    void addHelpLine(const std::wstring& line) override { helpLines.push_back(line); }
    void showCenterMessage(const std::wstring& text) override { centre.push_back(text); }
    double getClockTime() const override { return clock; }
    void setClockTime(double c) override { clock = c; }
    double getTimeRate() const override { return rate; }
    void setTimeRate(double r) override { rate = r; }
    void applyGameModeHUD() override { ++hudApplied; }
    void setFov(float d) override { fov = d; }
    void requestQuit() override { ++quits; }
    // The change is signed, with damage below zero: "/takedamage 12.5" arrives here as -12.5 and
    // "/killme" as -10000.
    void sendSelfDamage(double change) override { damage.push_back(change); }
    bool hostsForOthers() const override { return hosting; }
    // The name is recorded before the answer is given, so a refused spawn counts too. That is why
    // the table expects two entries after "Supply Crate" and "Nothing".
    bool spawnObject(const std::wstring& name) override {
        spawned.push_back(name);
        return name != L"Nothing";
    }
    void setSoundVolume(float v, bool stereo) override { volumes.emplace_back(v, stereo); }
    SoundKind playSoundByName(const std::wstring& name, float volume) override {
        auto it = sounds.find(name);
        // An unknown name returns before anything is recorded, so the played list holds found
        // sounds only.
        if (it == sounds.end())
            return SoundKind::None;
        played.emplace_back(name, volume);
        return it->second;
    }
    // Returns no config, so the command has to finish its reply without one; the counter shows
    // that the request arrived.
    GameConfig* resetUserConfig() override {
        ++resets;
        return nullptr;
    }
};

class GameCommandsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so host and config start fresh there. The
    // commands work through these two pointers, and both objects outlive them because members are
    // destroyed in reverse order of declaration.
    void SetUp() override {
        commands.setHost(&host);
        commands.setConfig(&config);
    }
    // Runs one line and returns its reply. With local true the line counts as typed by the player
    // and meets the operator gate; with false it counts as sent by the server. The reply starts
    // empty, so a command that answers nothing, such as "/quit", gives an empty string.
    std::wstring run(const std::wstring& line, bool local = true) {
        std::wstring reply;
        commands.execute(reply, line, local);
        return reply;
    }

    // Declared first, so it exists before the commands are constructed and is still there when
    // they are destroyed.
    LogCapture log;
    GameConfig config{GameConfig::DefaultsOnly{}};
    FakeHost host;
    GameCommands commands{VORRICK_SOURCE_DIR L"/Assets/Data/commands.txt"};
};

}  // namespace

TEST(GameCommandsSplit, QuotedArgumentsAndSeparators) {
    using V = std::vector<std::wstring>;
    // A run of blanks or a line feed separates words, and quotes keep blanks inside one word. A
    // quote that is never closed runs to the end of the line, but a line feed ends it early: in
    // the fifth row the words after the feed split normally and the closing quote is dropped. An
    // empty line gives no words at all.
    struct Case {
        const wchar_t* line;
        V words;
    } cases[] = {
        {L"/announce \"big news\" today", {L"/announce", L"big news", L"today"}},
        {L"/kick   Bo\nextra", {L"/kick", L"Bo", L"extra"}},
        {L"/op \"Bo\"", {L"/op", L"Bo"}},
        {L"/announce \"never closed", {L"/announce", L"never closed"}},
        {L"/announce \"stops at\nthe line feed\"", {L"/announce", L"stops at", L"the", L"line", L"feed"}},
        {L"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameCommands::splitLine(c.line), c.words) << c.line;
}

// One line each: what it answers and what it leaves behind.
TEST_F(GameCommandsTest, CommandTable) {
    // The rows run in order against the same host and config, and many depend on earlier ones:
    // "/volume" answers 0.50 because the first row set it, and the bare "/objectdistance" answers
    // 3 because the refused -5 left that value alone. Adding, moving or removing a row can
    // therefore change what later rows must expect.
    struct Case {
        const wchar_t* line;
        const wchar_t* reply;
        // May be null when the reply is all there is to check. An ASSERT inside it leaves only
        // this function, so the remaining rows still run.
        std::function<void()> check;
    };
    // Stored numbers are held to a range: object distance 50 becomes 30 and 1 becomes 3, view
    // distance 40 becomes 25, and sound volumes 3 and -1 play at 1 and 0. The "set to" replies
    // repeat the argument as typed, while the queries print the stored value with two decimals for
    // volume, time, time scale and field of view.
    const Case cases[] = {
        {L"/VOLUME 0.5", L" ** Volume set to 0.5",
         [&] {
             // The command name is found whatever its letter case, here in capitals.
             EXPECT_FLOAT_EQ(config.soundVolume, 0.5f);
             // Guards the index below, which would read past the end of an empty list.
             ASSERT_EQ(host.volumes.size(), 1u);
             EXPECT_FALSE(host.volumes[0].second) << "positional sounds";
         }},
        {L"/ambientvolume 0.25", L" ** Ambient Volume set to 0.25",
         [&] {
             EXPECT_FLOAT_EQ(config.ambientSoundVolume, 0.25f);
             EXPECT_TRUE(host.volumes.back().second);
         }},
        {L"/gammacorrection 1.8", L" ** Gamma Correction set to 1.8",
         [&] { EXPECT_FLOAT_EQ(config.gammaCorrection, 1.8f); }},
        {L"/volume", L"Current Volume is: 0.50", [&] { EXPECT_FLOAT_EQ(config.soundVolume, 0.5f); }},
        {L"/objectdistance 50", L" ** Object Distance Set.", [&] { EXPECT_EQ(config.objectDistance, 30); }},
        {L"/objectdistance 1", L" ** Object Distance Set.", [&] { EXPECT_EQ(config.objectDistance, 3); }},
        {L"/objectdistance -5", L" ** Invalid parameters, must specify max distance in cells.\n",
         [&] { EXPECT_EQ(config.objectDistance, 3); }},
        {L"/objectdistance", L"Current Object Distance: 3\n", nullptr},
        {L"/viewdistance FAR", L" ** View Distance Set.",
         [&] {
             // Size words ignore letter case as well, and a plain number is accepted in their
             // place.
             EXPECT_EQ(config.viewDistance, 9);
             EXPECT_FLOAT_EQ(host.fov, config.fov) << "the far plane is recomputed";
         }},
        {L"/viewdistance 40", L" ** View Distance Set.", [&] { EXPECT_EQ(config.viewDistance, 25); }},
        {L"/viewdistance huge", L" ** Invalid parameters, must specify Tiny, Small, Normal, Far\n",
         [&] { EXPECT_EQ(config.viewDistance, 25); }},
        {L"/viewdistance", L"Current View Distance: 25\n", nullptr},
        {L"/time", L"Current time is: 1200.00", nullptr},
        {L"/time 600", L" ** Time set to 600",
         [&] {
             EXPECT_DOUBLE_EQ(host.clock, 600.0);
             // The first line forwarded in the table: the settings changed by the rows above stay
             // on this machine, while a typed time goes to the server as well.
             ASSERT_EQ(host.forwarded.size(), 1u);
             EXPECT_EQ(host.forwarded[0], L"/time 600");
         }},
        {L"/gamemode 7", L" ** Game Mode set to 7",
         [&] {
             // The mode is held to 0 or 1, so 7 is stored as 1 and, in the next row, -3 as 0,
             // although the reply shows the typed number.
             EXPECT_EQ(config.gameMode, 1);
             EXPECT_EQ(host.hudApplied, 1);
             EXPECT_EQ(host.forwarded.size(), 1u) << "the game mode is not forwarded";
         }},
        {L"/gamemode -3", L" ** Game Mode set to -3", [&] { EXPECT_EQ(config.gameMode, 0); }},
        {L"/gamemode", L"Invalid Parameters, requires 0 (Creative) or 1 (Survival)", nullptr},
        {L"/devmode 1", L" ** Dev Mode set to 1", [&] { EXPECT_TRUE(config.devMode); }},
        {L"/devmode", L"Invalid Parameters.", nullptr},
        {L"/timescale 3", L" ** Time Scale set to 3", [&] { EXPECT_DOUBLE_EQ(host.rate, 3.0); }},
        {L"/timescale", L"Current time scale is: 3.00", nullptr},
        {L"/forcematchrestart", L"Restart Match Requested...",
         [&] { EXPECT_EQ(host.forwarded.back(), L"/forcematchrestart"); }},
        {L"/forcematchreset", L"Reset Match Requested...", nullptr},
        {L"/kick Bo", L"Requested player kick for Bo.", [&] { EXPECT_EQ(host.forwarded.back(), L"/kick Bo"); }},
        {L"/op Bo", L"Requested ops for Bo.", nullptr},
        {L"/deop Bo", L"Requested deop for Bo.", nullptr},
        {L"/ban Bo", L"Requested ban for Bo.", nullptr},
        {L"/unban Bo", L"Requested unban for Bo.", nullptr},
        {L"/ban", L"** Not enough parameters, player name required.",
         [&] { EXPECT_EQ(host.forwarded.back(), L"/unban Bo") << "nothing sent"; }},
        {L"/announce \"big news\" today", L"*** Announced.",
         [&] {
             // The words after the command are joined with single blanks and without quotes for
             // the players to read, while the server gets the line exactly as typed.
             ASSERT_EQ(host.centre.size(), 1u);
             EXPECT_EQ(host.centre[0], L"big news today");
             EXPECT_EQ(host.chatLines.back(), L"big news today");
             EXPECT_EQ(host.forwarded.back(), L"/announce \"big news\" today");
         }},
        {L"/fov 75", L" ** FOV set to 75",
         [&] {
             // Both places must change: the config keeps the value for later and the host applies
             // it to the view now.
             EXPECT_FLOAT_EQ(config.fov, 75.0f);
             EXPECT_FLOAT_EQ(host.fov, 75.0f);
         }},
        {L"/fov", L"Current FOV is: 75.00", nullptr},
        {L"/playsound Thud 3", L" ** Playing 3D Sound: Thud",
         [&] { EXPECT_FLOAT_EQ(host.played.back().second, 1.0f); }},
        {L"/playsound Wind -1", L" ** Playing Ambient Sound: Wind",
         [&] { EXPECT_FLOAT_EQ(host.played.back().second, 0.0f); }},
        {L"/playsound Nope", L" ** Cannont find sound Nope", nullptr},
        {L"/playsound", L" ** Parameters required: /playsound <soundname> <volume 0.0 to 1.0>", nullptr},
        {L"/takedamage 12.5", L" ** Damage dealt!  Ouch!", [&] { EXPECT_DOUBLE_EQ(host.damage.back(), -12.5); }},
        {L"/takedamage", L" ** Not enough parameters, provide damage amount.", nullptr},
        {L"/killme", L" ** SPLAT!", [&] { EXPECT_DOUBLE_EQ(host.damage.back(), -10000.0); }},
        {L"/spawn \"Supply Crate\"", L" ** Spawned Supply Crate",
         [&] { EXPECT_EQ(host.spawned.back(), L"Supply Crate"); }},
        {L"/spawn Nothing", L" ** Cannot find object Nothing", nullptr},
        {L"/spawn", L" ** Not enough parameters, provide an object name.", [&] { EXPECT_EQ(host.spawned.size(), 2u); }},
        {L"/ip", L" ** Unknown Command", nullptr},
        {L"hello/world", L" ** Unknown Command", [&] { EXPECT_TRUE(host.chatSent.empty()); }},
        {L"/nosuch", L" ** Unknown Command", nullptr},
        {L"/resetuserconfig",
         L" ** User Config file has been reset (erased).  You must restart the game to see the full effects.",
         [&] { EXPECT_EQ(host.resets, 1); }},
        {L"/quit", L"", [&] { EXPECT_EQ(host.quits, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.reply);
        if (c.check)
            c.check();
    }
    // In the table "/ip" was unknown because the host served nobody. Once it hosts for others the
    // command is recognised, so this runs after the loop.
    host.hosting = true;
    EXPECT_EQ(run(L"/ip"), L"You are not hosting a server; or connected to one.");
}

// A line without a slash is chat. The server gets the bare text, and only the line for the local
// window carries the player's name. A slash in the middle, as in "hello/world" in the table, keeps
// a line out of the chat.
TEST_F(GameCommandsTest, ChatLinesGoToTheServerAndTheChatWindow) {
    EXPECT_EQ(run(L"hello world"), L"");
    ASSERT_EQ(host.chatSent.size(), 1u);
    EXPECT_EQ(host.chatSent[0], L"hello world");
    ASSERT_EQ(host.chatLines.size(), 1u);
    EXPECT_EQ(host.chatLines[0], L"<Ada> hello world");
}

TEST_F(GameCommandsTest, TheOperatorGateStopsTypedLinesOnly) {
    host.op = false;
    // Queries such as a bare "/time" are gated along with the changes.
    for (const wchar_t* line :
         {L"/time", L"/time 5", L"/gamemode 1", L"/kick Bo", L"/announce hi", L"/killme", L"/timescale 2",
          L"/devmode 1", L"/takedamage 1", L"/forcematchreset", L"/spawn Campfire"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), L"You do not have ops on this server.");
    }
    // The refusal has to come before any side effect, so the records stay empty and the clock
    // keeps its starting value.
    EXPECT_TRUE(host.forwarded.empty());
    EXPECT_TRUE(host.damage.empty());
    EXPECT_TRUE(host.spawned.empty());
    EXPECT_DOUBLE_EQ(host.clock, 1200.0);
    // Compared with a freshly built default config, so the check still holds if the default mode
    // changes.
    EXPECT_EQ(config.gameMode, GameConfig(GameConfig::DefaultsOnly{}).gameMode);
    // Everyone may change their own settings.
    EXPECT_EQ(run(L"/fov 80"), L" ** FOV set to 80");

    // From the server: the gate is open, and "/time" and "/announce" are not
    // sent back; the moderation commands forward whenever they run.
    EXPECT_EQ(run(L"/time 100", false), L" ** Time set to 100");
    EXPECT_EQ(run(L"/announce from server", false), L"*** Announced.");
    EXPECT_TRUE(host.forwarded.empty());
    EXPECT_EQ(run(L"/kick Bo", false), L"Requested player kick for Bo.");
    EXPECT_EQ(host.forwarded.size(), 1u);
}

TEST_F(GameCommandsTest, RelayedCommandsRunOnlyFromTheServerOrWhenHarmless) {
    using Pallidor::Common::GenericPacket;
    // A line from source 9999, the server, runs even when it changes the game mode. From another
    // source only some commands run, matched without regard to letter case. The match starts at
    // the first character, so a leading blank is enough to refuse " /time 1".
    struct Case {
        int32_t source;
        const wchar_t* text;
        bool runs;
    } cases[] = {
        {9999, L"/gamemode 1", true},      {4, L"/gamemode 1", false}, {4, L"/quit", false},
        {4, L"/resetuserconfig", false},   {4, L"/TIME 300", true},    {4, L"/timescale 2", true},
        {4, L"/announce hello all", true}, {4, L" /time 1", false},    {4, L"/sound disable", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GenericPacket packet;
        packet.type = 1;
        packet.sourceId = c.source;
        packet.text = c.text;
        EXPECT_EQ(commands.executeRelayed(packet), c.runs);
    }
    // The side effects confirm the returned flags: the clock reads 300 from "/TIME 300" and not 1
    // from the refused line, and the refused quit and reset never reached the host.
    EXPECT_EQ(host.quits, 0);
    EXPECT_EQ(host.resets, 0);
    EXPECT_EQ(config.gameMode, 1) << "the server's own line ran";
    EXPECT_DOUBLE_EQ(host.clock, 300.0);
    EXPECT_DOUBLE_EQ(host.rate, 2.0);
    EXPECT_EQ(host.centre.size(), 1u);
    EXPECT_FALSE(config.disableSound);
}

// The command writes "disabled" first and goes back to enabled only for the word "enable". The
// "enable" rows in between put the flag back to false, so that the true after a missing or unknown
// word is seen to come from that very line.
TEST_F(GameCommandsTest, SoundSwitchIsSetBeforeTheArgumentIsRead) {
    struct Case {
        const wchar_t* line;
        const wchar_t* reply;
        bool disabled;
    } cases[] = {
        {L"/sound enable", L" ** Sound Enabled. You must restart to see results.", false},
        {L"/sound disable", L" ** Sound Disabled. You must restart to see results.", true},
        {L"/sound enable", L" ** Sound Enabled. You must restart to see results.", false},
        {L"/sound", L" ** Not enough parameters, requires <enable | disable>", true},
        {L"/sound enable", L" ** Sound Enabled. You must restart to see results.", false},
        {L"/sound maybe", L" ** Unknown Command", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.reply);
        EXPECT_EQ(config.disableSound, c.disabled);
    }
}

TEST_F(GameCommandsTest, HelpListsTheShippedFileAndLongTextIsCut) {
    EXPECT_EQ(run(L"/help"), L" ** Help list displayed.");
    // The list goes to the host, one line for each help text, and the reply only confirms it.
    ASSERT_EQ(host.helpLines.size(), commands.helpTexts().size());
    ASSERT_FALSE(host.helpLines.empty());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // line begins with this text.
    EXPECT_EQ(host.helpLines.front().rfind(L"/ambientvolume   -   ", 0), 0u) << "in name order";

    // A line from the network far past the buffer: cut, never overrun.
    const std::wstring name(5000, L'x');
    // The reply and the forwarded line have separate limits, and the 5000 letters fill both, so
    // the sizes must equal the limits exactly.
    const std::wstring reply = run(L"/kick " + name, false);
    EXPECT_EQ(reply.size(), GameCommands::kReplyChars);
    ASSERT_FALSE(host.forwarded.empty());
    EXPECT_EQ(host.forwarded.back().size(), GameCommands::kLineChars);
    // Format characters in names are text.
    EXPECT_EQ(run(L"/playsound %s%n%d"), L" ** Cannont find sound %s%n%d");

    // A file that cannot be read leaves the help empty and one line in the log; the constructor
    // still succeeds.
    GameCommands missing(L"/nonexistent/commands.txt");
    EXPECT_TRUE(missing.helpTexts().empty());
    EXPECT_TRUE(log.contains(L"Failed to successfully parse /nonexistent/commands.txt"));
}
