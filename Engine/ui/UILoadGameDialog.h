#pragma once
#include "ui/SaveGameFolder.h"
#include "ui/UIObject.h"

class GameConfig;
class IMenuScreens;
class IWorldLauncher;
class UIButton;
class UICheckBox;
class UIListBox;
class UIYesNoDialog;

// The menu's load-world dialog: the saved worlds, "Load World" into the
// in-process host, "Delete World" after a confirmation, hosting and survival.
// The selection becomes the save path only when "Load World" is pressed, so
// a running world keeps saving into its own folder.
class UILoadGameDialog : public UIObject {
public:
    UILoadGameDialog(IMenuScreens& menu, IWorldLauncher& world, GameConfig& config, SaveGameFolder saves);
    ~UILoadGameDialog() override;
    void onInitialize() override;
    int Process() override;
    // The list again from the save folder (worlds made or removed since),
    // keeping the selected world when it is still there.
    void refreshList();

    void onLoadWorldClicked(bool pressed);
    void onDeleteWorldClicked(bool pressed);
    void onHostToggled(bool pressed);
    void onSurvivalToggled(bool pressed);
    void onDeleteConfirmed(bool pressed);
    void onDeleteCancelled(bool pressed);

    UIListBox* worldList = nullptr;
    UIButton* loadButton = nullptr;
    UIButton* deleteButton = nullptr;
    UIYesNoDialog* confirmDialog = nullptr;
    UICheckBox* hostCheckBox = nullptr;
    UICheckBox* survivalCheckBox = nullptr;

private:
    void closeConfirmation();

    IMenuScreens& menu;
    IWorldLauncher& world;
    GameConfig& config;
    SaveGameFolder saves;
};
