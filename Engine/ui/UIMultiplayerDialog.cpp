/*
 * Collects a player name, an address and a port, starts a remote connection and switches to the
 * lobby. The boxes start with the values in config, and a valid click writes them back there
 * before connecting. Process keeps the join button disabled while the name or address is empty,
 * whereas the port is checked only on the click.
 */
#include "ui/UIMultiplayerDialog.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "ui/IMenuScreens.h"
#include "ui/IWorldLauncher.h"
#include "ui/UIButton.h"
#include "ui/UIDialogStyle.h"
#include "ui/UIInputBox.h"
#include "ui/UIItemListBox.h"
#include "ui/UIStaticText.h"

UIMultiplayerDialog::UIMultiplayerDialog(IMenuScreens& menu, IWorldLauncher& world, GameConfig& config)
    : menu(menu), world(world), config(config) {}

// Returning as soon as the value passes 65535 keeps a long digit string from overflowing. "80a"
// gives 80, while "a80", an empty text and "65535" give 0.
int UIMultiplayerDialog::readPort(const std::wstring& text) {
    long long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + (c - L'0');
        if (value > 65535)
            return 0;
    }
    return value >= 1 && value <= 65534 ? static_cast<int>(value) : 0;
}

void UIMultiplayerDialog::onInitialize() {
    UIDialogStyle::addBackground(this);
    optionList = UIDialogStyle::optionList();
    addChild(optionList);
    nameBox = UIDialogStyle::textBox();
    nameBox->setDefaultText(config.playerName);
    optionList->addItem(L"Player Name", nameBox);
    addressBox = UIDialogStyle::textBox();
    addressBox->setDefaultText(config.lastIPAddress);
    optionList->addItem(L"IP Address", addressBox);
    portBox = UIDialogStyle::textBox(true);
    portBox->setDefaultText(std::to_wstring(config.tcpPort));
    optionList->addItem(L"Port", portBox);
    joinButton = UIDialogStyle::bigButton(0, L"Join Game");
    joinButton->bindInput(
        L"LClick", [this](bool p) { onJoinGameClicked(p); }, InputSystem::kOncePerPress);
    addChild(joinButton);
    errorText = UIDialogStyle::errorText();
    addChild(errorText);
}

int UIMultiplayerDialog::Process() {
    controller.Process();
    // The button is made after the three boxes, so testing it alone also covers them.
    if (!joinButton)
        return 0;
    if (addressBox->getText().empty() || nameBox->getText().empty())
        UIDialogStyle::setEnabled(joinButton, false);
    else if (joinButton->buttonState == UIButton::eStateDisabled)
        UIDialogStyle::setEnabled(joinButton, true);
    return 0;
}

void UIMultiplayerDialog::onJoinGameClicked(bool pressed) {
    if (!pressed || !joinButton)
        return;
    UIDialogStyle::click();
    UIDialogStyle::dropFocus();
    // A bad port stops here, before config or the connection is touched.
    const int port = readPort(portBox->getText());
    if (port == 0) {
        errorText->setText(L"The port must be a number from 1 to 65534.");
        errorText->show();
        return;
    }
    errorText->hide();
    // connect is passed only the mode and address, so the name and port are stored in config
    // first.
    config.playerName = nameBox->getText();
    config.lastIPAddress = addressBox->getText();
    config.tcpPort = port;
    world.connect(IWorldLauncher::eModeRemote, config.lastIPAddress);
    menu.resetLobby();
    menu.showLobby();
}
