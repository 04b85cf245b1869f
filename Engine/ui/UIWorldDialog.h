#pragma once
#include "ui/SaveGameFolder.h"
#include "ui/UIObject.h"
#include <functional>
#include <string>

class GameConfig;
class IMenuScreens;
class IWorldLauncher;
class UICheckBox;
class UIYesNoDialog;

// What the menu's new-world and load-world dialogs have in common: the menu
// that hosts them, the in-process host they start, the config, the save
// folder, the "Host As Server" box and one yes/no question at a time.
class UIWorldDialog : public UIObject {
public:
    UIWorldDialog(IMenuScreens& menu, IWorldLauncher& world, GameConfig& config, SaveGameFolder saves);
    // An open question lives in the root and goes with the tree.
    ~UIWorldDialog() override;

    void onHostToggled(bool pressed);

    UICheckBox* hostCheckBox = nullptr;
    UIYesNoDialog* confirmDialog = nullptr;

protected:
    // Unchecked, and the host told not to host until it is ticked.
    void addHostCheckBox(float y);
    // The question over the menu, every dialog hidden under it; nothing
    // without a root to put it in.
    void ask(const std::wstring& message, std::function<void(bool)> onYes, std::function<void(bool)> onNo);
    void closeConfirmation();
    // The host is running: the widget overrides go and the lobby opens afresh.
    void enterLobby();

    IMenuScreens& menu;
    IWorldLauncher& world;
    GameConfig& config;
    SaveGameFolder saves;
};
