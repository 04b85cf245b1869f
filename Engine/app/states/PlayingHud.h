#pragma once
#include "app/states/PostProcessingPanel.h"
#include "gameplay/IPlayerHud.h"
#include <functional>
#include <string>
#include <vector>

class Character;
struct PlayingActionScope;
class IChatCommands;
class IInventoryHost;
class UIAlphaBox;
class UIBackpack;
class UIChatWindow;
class UIConsole;
class UICreativeModeInv;
class UIHandSlot;
class UIHotBar;
class UIManager;
class UIProgressBar;
class UIRenderer;
class UISprite;
class UIStaticText;
class UIToolBar;

// The playing state's HUD: builds its widgets into the state's UI manager
// (they belong to the manager's tree), shows what the game mode, the world's
// loading and the player's vital values call for, and is the hand slot,
// backpack and hot bar the player's items go through. Main thread only.
class Player;
class RemotePlayers;

class PlayingHud : public IPlayerHud {
public:
    static constexpr const wchar_t* kVersion = L"0.5.3918";

    // One row of the player list (the scoreboard).
    struct PlayerRow {
        std::wstring name;
        // As statusOf answers.
        std::wstring status;
        int32_t kills = 0;
    };

    explicit PlayingHud(IInventoryHost& inventory);

    // Creates the widgets, in drawing order, under the manager's root. The
    // console toggles through `toggleConsole`; the chat window and the
    // console run their lines through the commands (may be null).
    void build(UIManager& ui, IChatCommands* commands, std::function<void(bool)> toggleConsole);
    bool isBuilt() const { return hotBar != nullptr; }
    // A new creative grid, made from the templates the inventory host has
    // now, in the old one's place (a new world; or none when it left).
    void replaceCreativeInventory();

    // Creative: the hot bar and tool bar; survival: the hand slot and the
    // status bars.
    void setGameMode(int gameMode);
    // A world is starting: the loading bar fades in, the play widgets hide.
    void showWorldLoading();
    void showLoading(double progress);
    // The world is entered: the crosshair, the chat window and the widgets
    // of the game mode.
    void showWorldEntered(int gameMode);
    // Survival and alive: the three bars follow the character's values;
    // otherwise they hide.
    void updateStatusBars(bool survival, const Character* player);
    // The crafting bar at the fraction done; hidden when `shown` is false.
    void showCrafting(bool shown, float fraction);
    void flashDamageOverlay(float strength, float seconds);
    // The death text at the alpha (hidden at 0).
    void setDeathTextAlpha(double alpha);
    void setCentreText(const std::wstring& text);
    void setCentreTextAlpha(double alpha);
    // The match's status line ("... has survived!") at the alpha.
    void setStatusText(const std::wstring& text);
    void setStatusTextAlpha(double alpha);
    void addChatLine(const std::wstring& line);
    void setTool(int tool);
    // Hides everything but the console while the console is open.
    void showConsole(bool open);
    void setHudShown(bool shown);
    void setScoreboardShown(bool shown);
    void setDebugTextShown(bool shown);
    // Whether the window point (pixels) lies on one of the windows shown
    // over the world: the tuning panel, the inventories, the console or the
    // chat window. A click there is the window's, never the world's.
    bool windowAt(float x, float y) const;

    // The scoreboard's rows drawn over its box: names and counts are drawn
    // as they are (never as formats).
    void drawPlayerList(UIRenderer& renderer, const std::vector<PlayerRow>& rows) const;
    // "Spectating", "Dead" or "Alive" and its colour.
    static std::wstring statusOf(int32_t flags, bool spectating, float health, bool wisp);
    // The local player's row (its body's, or the name alone without one),
    // then each remote player with a body.
    static std::vector<PlayerRow> rowsOf(const Player* player, const std::wstring& ownName, bool spectating,
                                         int32_t kills, const RemotePlayers& others);
    static void statusColor(const std::wstring& status, float out[4]);

    // ---- action rows: the player list is shown exactly while its key is
    // held; the rest act on a press.
    static void showPlayersRow(PlayingActionScope& scope, bool pressed);
    static void toggleUIRow(PlayingActionScope& scope, bool pressed);
    static void chatRow(PlayingActionScope& scope, bool pressed);
    static void nextHotbarPageRow(PlayingActionScope& scope, bool pressed);
    static void previousHotbarPageRow(PlayingActionScope& scope, bool pressed);

    // ---- IPlayerHud
    bool handSlotHasItem() const override;
    void setHandItem(GameObject* item) override;
    bool addToBackpack(GameObject* item) override;
    void clearHandSlot() override;
    void deleteHandItem() override;
    void refreshHandIcon() override;
    void hideItemWidgets() override;
    void closeBackpack() override;
    void clearBackpack() override;
    void setHotbarSelected(GameObject* item) override;

    UIStaticText* centreText = nullptr;
    UISprite* crosshair = nullptr;
    UIAlphaBox* debugTextBox = nullptr;
    UIAlphaBox* damageOverlay = nullptr;
    UIStaticText* deathText = nullptr;
    UIStaticText* statusText = nullptr;
    UIStaticText* versionLabel = nullptr;
    UIAlphaBox* scoreboardBox = nullptr;
    UIProgressBar* loadingBar = nullptr;
    UIProgressBar* craftingBar = nullptr;
    UIHotBar* hotBar = nullptr;
    UIHandSlot* handSlot = nullptr;
    UIToolBar* toolBar = nullptr;
    UICreativeModeInv* creativeInventory = nullptr;
    UIBackpack* backpack = nullptr;
    UIConsole* console = nullptr;
    UIChatWindow* chatWindow = nullptr;
    UIProgressBar* healthBar = nullptr;
    UIProgressBar* staminaBar = nullptr;
    UIProgressBar* energyBar = nullptr;
    // Drawn over everything else; tunes the renderer it is attached to.
    PostProcessingPanel postProcessing;

private:
    UIProgressBar* makeLoadingStyleBar(float x, float y);
    UIProgressBar* makeStatusBar(float y, const char* texture);
    // Shown while the alpha is above 0.
    static void setTextAlpha(UIStaticText* text, double alpha);

    IInventoryHost& inventory;
    UIManager* ui = nullptr;
    int gameMode = 0;
    bool hudShown = true;
};
