/*
 * Shares the steps that world-starting dialogs need: a hosting check box, one confirmation
 * question at a time, and the hand-over to the lobby. The box and the launcher's hosting setting
 * are changed together, both when the box is made and on a toggle.
 */
#include "ui/UIWorldDialog.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "ui/IMenuScreens.h"
#include "ui/IWorldLauncher.h"
#include "ui/UICheckBox.h"
#include "ui/UIDialogStyle.h"
#include "ui/UIYesNoDialog.h"

UIWorldDialog::UIWorldDialog(IMenuScreens& menu, IWorldLauncher& world, GameConfig& config, SaveGameFolder saves)
    : menu(menu), world(world), config(config), saves(std::move(saves)) {}

UIWorldDialog::~UIWorldDialog() = default;

void UIWorldDialog::addHostCheckBox(float y) {
    hostCheckBox = UIDialogStyle::checkBox(84.0f, y, L"Host As Server");
    hostCheckBox->bindInput(
        L"LClick", [this](bool p) { onHostToggled(p); }, InputSystem::kOncePerPress);
    hostCheckBox->setChecked(false);
    world.setHosting(false);
    addChild(hostCheckBox);
}

void UIWorldDialog::onHostToggled(bool pressed) {
    if (!pressed)
        return;
    hostCheckBox->toggle();
    world.setHosting(hostCheckBox->checkState == 0);
}

void UIWorldDialog::ask(const std::wstring& message, std::function<void(bool)> onYes, std::function<void(bool)> onNo) {
    UIYesNoDialog* asked = UIDialogStyle::confirm(message, std::move(onYes), std::move(onNo));
    if (!asked)
        return;
    // Dialogs are hidden only once a question exists; hiding them earlier would leave the menu
    // blank when confirm returns null.
    confirmDialog = asked;
    menu.hideDialogs(true);
}

void UIWorldDialog::closeConfirmation() {
    UIDialogStyle::closeConfirmation(confirmDialog);
}

void UIWorldDialog::enterLobby() {
    // The overrides are cleared before the lobby is shown, so none of them is still in force
    // there.
    if (InputSystem* input = EngineGlobals::getInstance()->inputSystem) {
        input->overrideCallbacks = nullptr;
        input->overrideIntervals = nullptr;
    }
    menu.resetLobby();
    menu.showLobby();
}
