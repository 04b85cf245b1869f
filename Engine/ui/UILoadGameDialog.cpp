/*
 * Lists the saved worlds and loads or deletes the selected one. The list box's selectedText is the
 * shared state: Process enables the two buttons from it each frame, and the click handlers read it
 * when pressed. Loading sets the save path, starts the local host and moves on to the lobby.
 * Deleting goes through a question whose two answers both close it and reopen this dialog.
 */
#include "ui/UILoadGameDialog.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "ui/IMenuScreens.h"
#include "ui/IWorldLauncher.h"
#include "ui/UIButton.h"
#include "ui/UICheckBox.h"
#include "ui/UIDialogStyle.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxText.h"
#include "ui/UIManager.h"
#include "ui/UIYesNoDialog.h"

UILoadGameDialog::UILoadGameDialog(IMenuScreens& menu, IWorldLauncher& world, GameConfig& config, SaveGameFolder saves)
    : UIWorldDialog(menu, world, config, std::move(saves)) {}

UILoadGameDialog::~UILoadGameDialog() = default;

void UILoadGameDialog::onInitialize() {
    UIDialogStyle::addBackground(this);
    const float once = InputSystem::kOncePerPress;
    worldList = new UIListBox();
    worldList->Initialize(462.0f, 50.0f, 365.0f, 430.0f);
    for (const std::wstring& name : saves.list())
        worldList->addItem(name);
    // addItem leaves its rows hidden, so nothing would show without this call. The first world is
    // already selected, which lets Process enable both buttons without a click.
    worldList->layout();
    addChild(worldList);
    loadButton = UIDialogStyle::bigButton(0, L"Load World", 0.0f);
    loadButton->bindInput(
        L"LClick", [this](bool p) { onLoadWorldClicked(p); }, once);
    addChild(loadButton);
    deleteButton = UIDialogStyle::bigButton(1, L"Delete World");
    deleteButton->bindInput(
        L"LClick", [this](bool p) { onDeleteWorldClicked(p); }, once);
    addChild(deleteButton);
    addHostCheckBox(277.0f);
    survivalCheckBox = UIDialogStyle::checkBox(84.0f, 305.0f, L"Load as Survival Map");
    survivalCheckBox->bindInput(
        L"LClick", [this](bool p) { onSurvivalToggled(p); }, once);
    survivalCheckBox->setChecked(config.gameMode != 0);
    addChild(survivalCheckBox);
}

void UILoadGameDialog::refreshList() {
    if (!worldList)
        return;
    // Copied by value, because the removeItem calls below clear selectedText.
    const std::wstring selected = worldList->selectedText;
    // Each pass removes one row, so the loop ends even if two rows share a text.
    while (!worldList->rows.empty())
        worldList->removeItem(worldList->rows.back()->text);
    worldList->firstVisible = 0;
    for (const std::wstring& name : saves.list())
        worldList->addItem(name);
    // Places the rows from the top again, as firstVisible was reset. If the remembered world is
    // gone, the loop below matches nothing.
    worldList->layout();
    for (UIListBoxText* row : worldList->rows)
        if (row->text == selected)
            worldList->selectRow(row);
}

int UILoadGameDialog::Process() {
    if (worldList) {
        const bool selected = !worldList->selectedText.empty();
        UIDialogStyle::setEnabled(loadButton, selected);
        UIDialogStyle::setEnabled(deleteButton, selected);
        // Reads the mode back each frame, so a change made elsewhere in the shared config also
        // shows here.
        survivalCheckBox->setChecked(config.gameMode != 0);
    }
    controller.Process();
    return 0;
}

void UILoadGameDialog::onLoadWorldClicked(bool pressed) {
    if (!pressed || !worldList || worldList->selectedText.empty())
        return;
    UIDialogStyle::click();
    UIDialogStyle::dropFocus();
    // The selection is taken here; hostLocalGame closes a running world first.
    world.disconnect();
    // The path comes from the selection at the moment of the click and is set before hosting
    // starts.
    world.setSavePath(toWide(saves.pathOf(worldList->selectedText).string()));
    world.hostLocalGame();
    world.setSeeded(true);
    enterLobby();
}

void UILoadGameDialog::onDeleteWorldClicked(bool pressed) {
    if (!pressed || !worldList || worldList->selectedText.empty())
        return;
    UIDialogStyle::click();
    UIDialogStyle::dropFocus();
    ask(
        L"Are you sure you want to delete \"" + worldList->selectedText + L"\"?",
        [this](bool p) { onDeleteConfirmed(p); }, [this](bool p) { onDeleteCancelled(p); });
}

void UILoadGameDialog::onDeleteConfirmed(bool) {
    UIDialogStyle::click();
    closeConfirmation();
    menu.reopenLoadGameDialog();
    menu.showMenuButtons();
    const std::wstring name = worldList ? worldList->selectedText : std::wstring();
    // The path of a world that is running now goes along with the name; it stays empty when none
    // runs. The row leaves the list only if remove reports success, and removeItem then clears the
    // selection, so Process disables both buttons.
    const std::wstring running = world.worldRunning() ? world.savePath() : std::wstring();
    if (!name.empty() && saves.remove(name, running))
        worldList->removeItem(name);
}

void UILoadGameDialog::onDeleteCancelled(bool) {
    UIDialogStyle::click();
    closeConfirmation();
    menu.reopenLoadGameDialog();
    menu.showMenuButtons();
}

void UILoadGameDialog::onSurvivalToggled(bool pressed) {
    if (!pressed)
        return;
    // Any mode other than 0 counts as survival, so toggling turns 0 into 1 and everything else
    // into 0.
    config.gameMode = config.gameMode == 0 ? 1 : 0;
    survivalCheckBox->setChecked(config.gameMode != 0);
}
