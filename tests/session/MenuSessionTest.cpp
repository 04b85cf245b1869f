// The menu and the playing state together, headless, on the real in-process
// host over loopback: a world is made, entered, left for the menu, closed
// and loaded again through the dialogs, as a player does it.
#include "app/states/GameStateMenu.h"
#include "app/states/GameStatePlaying.h"
#include "app/session/PlayingSession.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "input/FakeClock.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"
#include "support/TempFolder.h"
#include "ui/UIButton.h"
#include "ui/UIChatWindow.h"
#include "ui/UIInputBox.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxText.h"
#include "ui/UILoadGameDialog.h"
#include "ui/UILobby.h"
#include "ui/UIPlayerList.h"
#include "ui/UINewGameDialog.h"
#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;

namespace {

class MenuSession : public ::testing::Test {
protected:
    MenuSession() : config(GameConfig::DefaultsOnly{}) {
        g = EngineGlobals::getInstance();
        g->gameConfig = &config;
        g->random = &random;
        useAssets(VORRICK_SOURCE_DIR L"/Assets");
        config.saveFolder = (folder.path / "Saves").wstring() + L"/";
        config.configPath = (folder.path / "user_config.txt").wstring();
        config.autoSaveTime = 60.0f;
        config.playerName = L"Ada";
        fs::create_directories(folder.path / "Saves");
        g->changeState = [this](int s) { switchTo(s); };
    }
    ~MenuSession() override {
        if (g->currentState)
            g->currentState->Leave();
        g->currentState = nullptr;
        menu.reset();
        g->menuState = nullptr;
        playing.reset();
        g->playingState = nullptr;
        InputSystem::flushDeferred();
        g->changeState = nullptr;
        g->gameConfig = nullptr;
        g->random = nullptr;
    }
    void useAssets(const std::wstring& path) {
        config.fallbackDirectory = path;
        config.searchFolders.clear();
    }
    // The game's states, the menu current, as after the intro.
    void start() {
        playing = std::make_unique<GameStatePlaying>(renderer);
        menu = std::make_unique<GameStateMenu>(renderer);
        g->playingState = playing.get();
        g->menuState = menu.get();
        menu->Initialize();
        playing->Initialize();
        MenuWorldLink& link = menu->worldLink();
        link.hostPort = 0;
        link.base.workerCount = 3;
        link.base.server.udpPort = 0;
        link.base.server.listenAddress = "127.0.0.1";
        link.base.server.timeFilePath = (folder.path / "no-timedata.txt").wstring();
        switchTo(1);
    }
    void switchTo(int s) {
        if (g->currentState)
            g->currentState->Leave();
        BaseGameState* next = s == 1 ? static_cast<BaseGameState*>(menu.get()) : playing.get();
        g->currentState = next;
        next->Enter();
    }
    bool runUntil(const std::function<bool()>& done, double seconds) {
        auto last = std::chrono::steady_clock::now();
        const auto giveUp = last + std::chrono::duration<double>(seconds);
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now > giveUp)
                return false;
            // The game's time never runs ahead of the real one: the lobby's
            // time-outs wait for a loopback connection on a loaded machine.
            clock.advance(std::min(1.0 / 60.0, std::chrono::duration<double>(now - last).count()));
            last = now;
            g->timer->tick();
            g->currentState->Process();
            InputSystem::flushDeferred();
            UIObject::flushDeferredDeletes();
        }
        return true;
    }
    bool inWorld() const { return g->currentState == playing.get() && playing->isWorldEntered(); }
    static bool shown(const UIObject* widget) { return widget && !widget->hidden; }
    std::string logText() const {
        std::wstring all;
        for (const std::wstring& l : log.lines)
            all += l;
        return toNarrow(all);
    }

    // A fresh log before the capture attaches to it.
    struct FreshLog {
        FreshLog() { DebugOutput::destroyInstance(); }
    } freshLog;
    TempFolder folder;
    GameConfig config;
    LogCapture log;
    std::mt19937 random;
    EngineGlobals* g = nullptr;
    FakeClock clock;
    RecordingRenderer renderer;
    std::unique_ptr<GameStatePlaying> playing;
    std::unique_ptr<GameStateMenu> menu;
};

}  // namespace

TEST_F(MenuSession, ANewWorldIsPlayedLeftForTheMenuClosedAndLoadedAgain) {
    start();
    menu->onNewGameClicked(true);
    UINewGameDialog* newWorld = menu->getNewWorldDialog();
    ASSERT_NE(newWorld, nullptr);
    newWorld->worldNameBox->setText(L"Meadow");
    newWorld->seedBox->setText(L"12345");
    newWorld->onStartGameClicked(true);

    // A world of one's own goes from the lobby straight into the world.
    ASSERT_TRUE(runUntil([&] { return g->currentState == playing.get(); }, 60.0)) << "the lobby did not enter\n"
                                                                                  << logText();
    ASSERT_TRUE(runUntil([&] { return inWorld(); }, 280.0)) << "the world was not entered\n" << logText();
    PlayingSession* session = playing->getSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(playing->getSaveGamePath(), config.saveFolder + L"Meadow");
    EXPECT_EQ(session->getSettings().mode, PlayingSession::Mode::SinglePlayer);
    EXPECT_EQ(session->getWorldSeed(), 12345u);
    EXPECT_TRUE(log.contains(L"Spawning Player at Location: ("));

    // Escape: the menu shows the lobby over the world, which keeps running.
    switchTo(1);
    UILobby* lobby = menu->getLobby();
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(shown(lobby));
    EXPECT_FALSE(shown(menu->getMainButtons()));
    int frames = 0;
    runUntil([&] { return g->currentState != menu.get() || ++frames > 30; }, 60.0);
    ASSERT_EQ(g->currentState, menu.get()) << "the lobby went straight back into the world";
    EXPECT_EQ(playing->getSession(), session) << "the world runs behind the menu";
    EXPECT_EQ(lobby->readyButton->getText(), L"Resume");
    // The lobby lists the player by where it is: in the world.
    auto listedInGame = [&] {
        lobby->refreshPlayers();
        const auto& entries = lobby->playerList->entries;
        return entries.size() == 1 && entries[0].second == L"In Game";
    };
    EXPECT_TRUE(runUntil(listedInGame, 30.0)) << "not listed as in the world";

    // The lobby's chat runs through the game's commands: the line goes out
    // to the server and into the chat.
    lobby->chatWindow->inputBox->setText(L"Hello all");
    lobby->chatWindow->send();
    ASSERT_FALSE(playing->getChatHistory().empty()) << "the lobby's line went nowhere";
    EXPECT_NE(playing->getChatHistory().back().find(L"> Hello all"), std::wstring::npos);

    // "Disconnect" closes the world: saved, and the main buttons are back.
    lobby->returnToMenu(true);
    {
        // With them the menu's own keys: F10 ends the main loop.
        InputSystem* keys = menu->getInputSystem();
        ASSERT_NE(keys, nullptr);
        EXPECT_FALSE(keys->suspended) << "the lobby's chat still holds the menu's keys";
        keys->keyStates->state[InputSystem::parseKeyName(L"F10")] = InputSystem::eKeyWentDown;
        EXPECT_EQ(menu->Process(), 1);
        keys->keyStates->state[InputSystem::parseKeyName(L"F10")] = InputSystem::eKeyUp;
    }
    EXPECT_EQ(playing->getSession(), nullptr);
    EXPECT_TRUE(shown(menu->getMainButtons()));
    {
        std::string tree;
        for (const auto& e : fs::recursive_directory_iterator(folder.path / "Saves"))
            tree += e.path().string() + "\n";
        EXPECT_FALSE(fs::is_empty(folder.path / "Saves" / "Meadow")) << "the world was saved\n" << tree << logText();
    }

    // Load World: the saved world comes back with its own seed.
    menu->onLoadGameClicked(true);
    UILoadGameDialog* load = menu->getLoadWorldDialog();
    ASSERT_NE(load, nullptr);
    ASSERT_EQ(load->worldList->rows.size(), 1u);
    EXPECT_EQ(load->worldList->rows[0]->text, L"Meadow");
    load->worldList->selectRow(load->worldList->rows[0]);
    load->onLoadWorldClicked(true);
    ASSERT_TRUE(runUntil([&] { return inWorld(); }, 280.0)) << "the saved world was not entered";
    EXPECT_EQ(playing->getSaveGamePath(), config.saveFolder + L"Meadow");
    EXPECT_EQ(playing->getSession()->getWorldSeed(), 12345u);
}

// Without the player's template the world cannot be entered: one clear line,
// the session closed and the menu back, no crash.
TEST_F(MenuSession, AMissingPlayerTemplateIsAnErrorAndABackToTheMenu) {
    const fs::path assets = folder.path / "Assets";
    fs::copy(fs::path(VORRICK_SOURCE_DIR) / "Assets", assets, fs::copy_options::recursive);
    const fs::path player = assets / "Data" / "GameObjects" / "Characters" / "People" / "player.txt";
    ASSERT_TRUE(fs::exists(player));
    // Out of the tree: every file in an object folder is read, whatever its name.
    fs::rename(player, folder.path / "player.txt");
    useAssets(assets.wstring());
    start();
    menu->onNewGameClicked(true);
    menu->getNewWorldDialog()->worldNameBox->setText(L"Empty");
    menu->getNewWorldDialog()->onStartGameClicked(true);
    ASSERT_TRUE(runUntil(
        [&] { return log.contains(L"hold no player \"Player Seedling Male\": the world cannot be played"); }, 60.0))
        << logText();
    ASSERT_TRUE(runUntil([&] { return g->currentState == menu.get(); }, 120.0)) << "the world did not give up\n"
                                                                                << logText();
    EXPECT_EQ(playing->getSession(), nullptr);
    EXPECT_FALSE(playing->hasEnteredWorld());
    EXPECT_TRUE(shown(menu->getMainButtons()));
    EXPECT_FALSE(shown(menu->getLobby()));
}

// A hosted world whose game port another program holds: the player is told
// once, the menu comes back, and the new world's folder is gone again.
TEST_F(MenuSession, AHostedWorldThatCannotListenSaysSoOnceAndLeavesNoFolder) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor held(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    start();
    menu->worldLink().hostPort = held.local_endpoint().port();
    g->notices.take();
    menu->onNewGameClicked(true);
    UINewGameDialog* newWorld = menu->getNewWorldDialog();
    ASSERT_NE(newWorld, nullptr);
    newWorld->worldNameBox->setText(L"Harbour");
    newWorld->onHostToggled(true);
    newWorld->onStartGameClicked(true);
    ASSERT_TRUE(runUntil([&] { return !g->notices.empty(); }, 60.0)) << "nothing was told\n" << logText();
    ASSERT_TRUE(runUntil([&] { return shown(menu->getMainButtons()) && !shown(menu->getLobby()); }, 60.0))
        << "the menu did not come back\n"
        << logText();
    EXPECT_EQ(playing->getSession(), nullptr);
    const std::vector<std::wstring> told = g->notices.take();
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_NE(told[0].find(L"could not listen on port"), std::wstring::npos) << toNarrow(told[0]);
    EXPECT_FALSE(fs::exists(folder.path / "Saves" / "Harbour"));
}
