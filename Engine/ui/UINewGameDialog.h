#pragma once
#include "ui/UIWorldDialog.h"
#include <cstdint>
#include <optional>
#include <string>

class UIButton;
class UIInputBox;
class UIItemListBox;
class UIStaticText;

// The menu's new-world dialog: the world's name (its save folder), a seed
// text, player counts, game mode, generator, map size and hosting; "Start
// Game" creates the folder, starts the in-process host and shows the lobby.
class UINewGameDialog : public UIWorldDialog {
public:
    UINewGameDialog(IMenuScreens& menu, IWorldLauncher& world, GameConfig& config, SaveGameFolder saves);
    ~UINewGameDialog() override;
    void onInitialize() override;
    int Process() override;

    void onStartGameClicked(bool pressed);
    void onGameModeClicked(bool pressed);
    void onGeneratorClicked(bool pressed);
    void onMapSizeClicked(bool pressed);
    void onOverwriteConfirmed(bool pressed);
    void onOverwriteCancelled(bool pressed);
    void startNewWorld();

    // A whole decimal number (optional sign) that fits 32 bits; else none.
    static std::optional<int32_t> readWholeNumber(const std::wstring& text);
    // The seed of a seed text: its number, else its hash; clock for empty.
    static int32_t seedFromText(const std::wstring& text, int64_t clockSeconds);

    UIButton* startButton = nullptr;
    UIItemListBox* optionList = nullptr;
    UIInputBox* worldNameBox = nullptr;
    UIInputBox* seedBox = nullptr;
    UIInputBox* playerLimitBox = nullptr;
    UIInputBox* playersRequiredBox = nullptr;
    UIButton* gameModeButton = nullptr;
    UIButton* generatorButton = nullptr;
    UIButton* mapSizeButton = nullptr;
    // The "Map Size" row: only a survival map has a size, so the row goes
    // with its value in creative.
    UIObject* mapSizeRow = nullptr;
    // Why the last start was refused; hidden while there is nothing to say.
    UIStaticText* errorText = nullptr;
    int generatorIndex = -1;

private:
    void showError(const std::wstring& text);
    std::wstring worldName() const;
};
