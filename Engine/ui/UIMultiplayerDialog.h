#pragma once
#include "ui/UIObject.h"

class GameConfig;
class IMenuScreens;
class IWorldLauncher;
class UIButton;
class UIInputBox;
class UIItemListBox;
class UIStaticText;

// The menu's join dialog: player name, server address and port, then a
// connection to that server and the lobby.
class UIMultiplayerDialog : public UIObject {
public:
    UIMultiplayerDialog(IMenuScreens& menu, IWorldLauncher& world, GameConfig& config);
    void onInitialize() override;
    int Process() override;
    void onJoinGameClicked(bool pressed);

    // The port of a port text (its leading digits); none outside 1..65534,
    // since the UDP port sits one above.
    static int readPort(const std::wstring& text);

    UIItemListBox* optionList = nullptr;
    UIInputBox* nameBox = nullptr;
    UIInputBox* addressBox = nullptr;
    UIInputBox* portBox = nullptr;
    UIButton* joinButton = nullptr;
    UIStaticText* errorText = nullptr;

private:
    IMenuScreens& menu;
    IWorldLauncher& world;
    GameConfig& config;
};
