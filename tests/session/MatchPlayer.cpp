// A player for the tests that need a second game: the real menu,
// Multiplayer dialog, lobby and playing state, headless, in a process of its
// own (the engine keeps globals, so two games cannot share one). It joins
// the server on the command line under the name given, then takes commands
// on its input, one a line, and reports on its output, one a line:
//
//   ready          the lobby's button pressed (Ready, Not Ready, Spectate)
//   hold <item>    an item of the content picked up, into the empty hand
//   face <player>  the look turned onto that player's body
//   swing          the left mouse button pressed and let go; answered
//                  "swung" once the hands' swing has played out
//   quit
//
// Reports: "lobby open", "offers <caption>" (the lobby's button, clickable),
// "state menu" / "state playing", "health <player> <value>" for itself and
// each other player's body, "drawn <text>" when a text appears on the
// playing state's screen, and each command's answer. The game's log goes
// to the error output.
//
//   match_player <name> <port> [address]
#include "session/MenuGame.h"
#include "core/ContentManager.h"
#include "gameplay/Character.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/FirstPersonHands.h"
#include "gameplay/IAnimatedObjectModel.h"
#include "gameplay/Player.h"
#include "models/ModelLoader.h"
#include "network/client/Vessan.h"
#include "Platform/Window/Messages.h"
#include "ui/UIMultiplayerDialog.h"
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The objects' models, the hands' among them: a swing hits when the hands'
// clip reaches the hit, so they are loaded as the client loads them
// (without a GPU nothing of them is drawn).
struct Models {
    ContentManager content;
    ModelLoader loader{&content};
};

class MatchPlayer : private Models, public MenuGame {
public:
    explicit MatchPlayer(const std::wstring& name) : name(name) { config.playerName = name; }

    void join(const std::string& address, int port) {
        start();
        // A window's size: the pointer a captured mouse holds at its centre
        // is under the crosshair, clear of the HUD's widgets.
        menu->windowResize(1920, 1080);
        playing->windowResize(1920, 1080);
        menu->worldLink().base.providers.models = &loader;
        menu->onMultiplayerClicked(true);
        UIMultiplayerDialog* dialog = menu->getMultiplayerDialog();
        if (!dialog) {
            report("error no Multiplayer dialog");
            return;
        }
        dialog->nameBox->setText(name);
        dialog->addressBox->setText(toWide(address));
        dialog->portBox->setText(std::to_wstring(port));
        dialog->onJoinGameClicked(true);
    }

    // Frames until "quit" or the end of the input.
    int run() {
        std::string pending;
        for (;;) {
            // The wait for input paces the frames and leaves the processor
            // to the other programs of the test.
            pollfd in{STDIN_FILENO, POLLIN, 0};
            if (poll(&in, 1, 5) > 0) {
                char buffer[512];
                const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0)
                    return 0;
                pending.append(buffer, size_t(n));
                for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                    const std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    if (line == "quit")
                        return 0;
                    command(line);
                }
                if (pending.size() > 4096)
                    pending.clear();  // no line is that long
            }
            frame();
            look();
            forwardLog();
        }
    }

private:
    void report(const std::string& line) { std::cout << line << std::endl; }

    void command(const std::string& line) {
        std::istringstream words(line);
        std::string verb, rest;
        words >> verb;
        std::getline(words >> std::ws, rest);
        if (verb == "ready")
            ready();
        else if (verb == "hold")
            hold(toWide(rest));
        else if (verb == "face")
            face(toWide(rest));
        else if (verb == "swing")
            swing();
        else
            report("error unknown command " + line);
    }

    UILobby* lobby() const { return menu ? menu->getLobby() : nullptr; }
    Player* body() const { return inWorld() ? playing->getPlayer() : nullptr; }

    void ready() {
        UILobby* l = lobby();
        if (!l || !shown(l) || l->readyButton->buttonState == UIButton::eStateDisabled)
            return report("error no lobby button to press");
        l->onReadyClicked(true);
        report("pressed " + toNarrow(l->readyButton->getText()));
    }

    // As a pick-up does: into the hand when it is empty, then held.
    void hold(const std::wstring& item) {
        Player* player = body();
        if (!player)
            return report("error not in a world");
        auto* object = dynamic_cast<GameObject*>(playing->getInventoryHost().createItem(item));
        if (!object)
            return report("error no item " + toNarrow(item));
        player->addToInventory(object);
        playing->refreshEquippedItem();
        if (!player->heldItem || player->heldItem->name != item)
            return report("error not holding " + toNarrow(item));
        report("holding " + toNarrow(item));
    }

    // The network id of a player of the list, or -1.
    int32_t idOf(const std::wstring& player) const {
        for (const auto& [id, p] : playing->getSession()->getClient().getPlayerList())
            if (p.playerName == player)
                return id;
        return -1;
    }

    Character* bodyOf(const std::wstring& other) const {
        const int32_t id = body() ? idOf(other) : -1;
        return id == -1 ? nullptr : playing->characterOf(id);
    }
    // The look along the line from the body's centre to the other's, as a
    // swing measures it; the distance between the two.
    double turnTo(Character& target) {
        Player& player = *body();
        const glm::dvec3 d = target.getPosition(true) - player.getPosition(true);
        player.yaw = float(std::atan2(d.x, -d.z));
        player.pitch = float(-std::atan2(d.y, std::hypot(d.x, d.z)));
        return glm::length(d);
    }
    static std::string distanceText(double d) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", d);
        return text;
    }
    void face(const std::wstring& other) {
        Character* target = bodyOf(other);
        if (!target)
            return report("error no body of " + toNarrow(other));
        report("facing " + toNarrow(other) + " " + distanceText(turnTo(*target)));
    }

    IAnimatedObjectModel* hands() const {
        Player* player = body();
        return player && player->firstPersonHands ? player->firstPersonHands->getRig() : nullptr;
    }
    // Whether the hands play a swing now.
    bool handsSwing() const {
        IAnimatedObjectModel* rig = hands();
        const std::wstring clip = rig ? rig->getSlotClip(Player::kHandsSlot) : std::wstring();
        return (clip == L"ItemHSwing" || clip == L"ItemVSwing") &&
               rig->getSlotElapsed(Player::kHandsSlot) < rig->getClipLength(clip);
    }

    // The button as the window hands it over, pressed and let go; the frame
    // after takes it.
    void swing() {
        if (!body())
            return report("error not in a world");
        if (!hands())
            return report("error no hands to swing");
        if (handsSwing())
            return report("error still swinging");
        for (uint16_t flags : {uint16_t(RI_MOUSE_LEFT_BUTTON_DOWN), uint16_t(RI_MOUSE_LEFT_BUTTON_UP)}) {
            RawInputRecord raw;
            raw.type = RIM_TYPEMOUSE;
            raw.buttonFlags = flags;
            playing->handleMessage(nullptr, WM_INPUT, 0, reinterpret_cast<LPARAM>(&raw));
        }
        swingFrames = 0;
        swingStarted = false;
        swinging = true;
    }
    void followSwing() {
        if (!swinging)
            return;
        const bool now = handsSwing();
        if (!swingStarted && now) {
            swingStarted = true;
        } else if (swingStarted && !now) {
            swinging = false;
            report("swung");
        } else if (!swingStarted && ++swingFrames > 2) {
            swinging = false;
            report("error the swing did not start");
        }
    }

    // What changed since the last frame, reported.
    void look() {
        const bool nowPlaying = inWorld();
        if (nowPlaying != wasPlaying || !started) {
            report(nowPlaying ? "state playing" : "state menu");
            wasPlaying = nowPlaying;
            started = true;
        }
        if (UILobby* l = lobby()) {
            if (l->lobbyOpen && !lobbyWasOpen)
                report("lobby open");
            lobbyWasOpen = l->lobbyOpen;
            const bool clickable = shown(l) && l->readyButton->buttonState != UIButton::eStateDisabled;
            const std::wstring offer = clickable ? l->readyButton->getText() : std::wstring();
            if (offer != offered && !offer.empty())
                report("offers " + toNarrow(offer));
            offered = offer;
        }
        followSwing();
        lookAtHand();
        lookAtHealth();
        lookAtScreen();
    }

    void lookAtHand() {
        Player* player = body();
        const std::wstring now = player && player->heldItem ? player->heldItem->name : std::wstring(L"nothing");
        if (now != held)
            report("held " + toNarrow(now));
        held = now;
    }

    void lookAtHealth() {
        std::map<std::wstring, float> now;
        if (Player* player = body()) {
            now[name] = player->health;
            for (const auto& [id, p] : playing->getSession()->getClient().getPlayerList())
                if (p.playerName != name)
                    if (Character* other = playing->characterOf(id))
                        now[p.playerName] = other->health;
        }
        for (const auto& [player, health] : now) {
            auto known = healths.find(player);
            if (known == healths.end() || known->second != health) {
                char value[32];
                std::snprintf(value, sizeof value, "%g", double(health));
                report("health " + toNarrow(player) + " " + value);
            }
        }
        healths = std::move(now);
    }

    // The playing state's screen (the menu's frame waits for the clock to
    // move, which it does only between frames here).
    void lookAtScreen() {
        std::set<std::wstring> now;
        if (g->currentState != playing.get()) {
            drawnBefore.clear();
            return;
        }
        renderer.texts.clear();
        renderer.quads.clear();
        g->currentState->Render();
        for (const auto& t : renderer.texts)
            if (t.opacity > 0.5f && !t.text.empty())
                now.insert(t.text);
        for (const std::wstring& text : now)
            if (!drawnBefore.count(text))
                report("drawn " + toNarrow(text));
        drawnBefore = std::move(now);
    }

    void forwardLog() {
        std::vector<std::wstring> lines;
        {
            std::lock_guard<std::mutex> guard(log.mutex);
            lines.swap(log.lines);
        }
        for (const std::wstring& l : lines)
            std::cerr << toNarrow(l);
        if (!lines.empty())
            std::cerr.flush();
    }

    std::wstring name;
    bool swinging = false, swingStarted = false;
    int swingFrames = 0;
    bool started = false, wasPlaying = false, lobbyWasOpen = false;
    std::wstring offered, held = L"nothing";
    std::map<std::wstring, float> healths;
    std::set<std::wstring> drawnBefore;
};

}  // namespace

int main(int argc, char** argv) {
    const int port = argc >= 3 ? std::atoi(argv[2]) : 0;
    if (argc < 3 || port < 1 || port > 65534) {
        std::cerr << "usage: match_player <name> <port 1-65534> [address]\n";
        return 2;
    }
    MatchPlayer player(toWide(argv[1]));
    player.join(argc >= 4 ? argv[3] : "127.0.0.1", port);
    return player.run();
}
