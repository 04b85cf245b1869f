#pragma once
#include "ui/UIWorldDialog.h"

class UIButton;
class UICheckBox;
class UIListBox;

// The menu's load-world dialog: the saved worlds, "Load World" into the
// in-process host, "Delete World" after a confirmation, hosting and survival.
// The selection becomes the save path only when "Load World" is pressed, so
// a running world keeps saving into its own folder.
class UILoadGameDialog : public UIWorldDialog {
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
    void onSurvivalToggled(bool pressed);
    void onDeleteConfirmed(bool pressed);
    void onDeleteCancelled(bool pressed);

    UIListBox* worldList = nullptr;
    UIButton* loadButton = nullptr;
    UIButton* deleteButton = nullptr;
    UICheckBox* survivalCheckBox = nullptr;
};
