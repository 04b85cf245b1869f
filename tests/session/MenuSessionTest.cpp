// The menu and the playing state together, headless, on the real in-process
// host over loopback: a world is made, entered, left for the menu, closed
// and loaded again through the dialogs, as a player does it.
#include "session/MenuSessionFixture.h"
#include "session/BareClient.h"
#include "app/states/LobbyStatus.h"
#include "network/client/NetworkEvent.h"
#include "world/saves/WorldManager.h"
#include "network/server/VessanCore.h"
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

namespace fs = std::filesystem;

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

// A survival world hosted for others with two players required: the host
// waits in the lobby until a second player is ready too, and the user's own
// settings file is left as it was.
TEST_F(MenuSession, AHostedMatchForTwoWaitsForTheSecondPlayerAndKeepsTheUsersSettings) {
    config.minPlayers = 3;
    ASSERT_TRUE(config.save());
    auto settingsText = [&] {
        std::ifstream in(fs::path(config.configPath));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string saved = settingsText();
    start();
    menu->onNewGameClicked(true);
    UINewGameDialog* newWorld = menu->getNewWorldDialog();
    ASSERT_NE(newWorld, nullptr);
    newWorld->worldNameBox->setText(L"Arena");
    if (config.gameMode == 0)
        newWorld->onGameModeClicked(true);
    newWorld->playersRequiredBox->setText(L"2");
    newWorld->onHostToggled(true);
    newWorld->onStartGameClicked(true);
    UILobby* lobby = menu->getLobby();
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(runUntil([&] { return lobby->lobbyOpen; }, 120.0)) << logText();
    lobby->onReadyClicked(true);
    ASSERT_TRUE(runUntil(
        [&] {
            lobby->refreshPlayers();
            return lobby->playersNeededText->text == L"1 More Player Needed";
        },
        30.0));
    Pallidor::Server::VessanCore* host = playing->getSession()->getServerCore();
    ASSERT_NE(host, nullptr);
    auto required = [&] {
        std::lock_guard<std::mutex> guard(host->getWorld().lock);
        return host->getWorld().playersRequired;
    };
    EXPECT_EQ(required(), 2);

    // Bo joins and gets ready: the match starts for both.
    Pallidor::Client::Vessan bo;
    bool boJoined = false;
    int boStarts = 0;
    auto drainBo = [&] {
        bo.events().drain([&](Pallidor::Client::NetworkEvent& e) {
            if (auto* p = std::get_if<Pallidor::Client::GenericPacketEvent>(&e))
                boStarts += p->packet.type == Pallidor::Common::eGenericPacketStartGame;
            else if (std::holds_alternative<Pallidor::Client::ClientSaveDataEvent>(e))
                boJoined = true;
        });
    };
    BareClient::connect(bo, L"Bo", host->getTcpPort(), host->getUdpPort());
    ASSERT_TRUE(runUntil([&] { return bo.isConnected(); }, 60.0));
    BareClient::handshake(bo);
    ASSERT_TRUE(runUntil([&] { return drainBo(), boJoined; }, 60.0));
    EXPECT_EQ(g->currentState, menu.get()) << "the match started with one player";
    bo.sendPlayerStatusChange(LobbyStatus::packet(LobbyStatus::kReady, L"Bo"));
    ASSERT_TRUE(runUntil([&] { return drainBo(), boStarts > 0; }, 120.0)) << "no match start";
    ASSERT_TRUE(runUntil([&] { return inWorld(); }, 280.0)) << "the host did not enter the match\n" << logText();
    EXPECT_EQ(required(), 2);
    EXPECT_EQ(settingsText(), saved) << "the world wrote into the user's settings";
    bo.disconnect();
}
