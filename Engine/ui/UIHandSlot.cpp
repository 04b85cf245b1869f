/*
 * Shows the item in the player's hand and moves it between the slot, the cursor and the backpack.
 * handItemSlot holds the item pointer, and two pictures switch with it to show an empty or a full
 * hand. A left click trades with the UI manager's held item, a right click sends the item to the
 * backpack, and both then have the host refresh the equipped item. The child pointers are set by
 * onInitialize and dropped by onClear, so the setters do nothing outside that span.
 */
#include "ui/UIHandSlot.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "ui/IInventoryHost.h"
#include "ui/IInventoryItem.h"
#include "ui/UIBackpack.h"
#include "ui/UIManager.h"
#include "ui/UISingleInvSlot.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"

UIHandSlot::UIHandSlot(IInventoryHost& host) : host(host) {}

void UIHandSlot::onInitialize() {
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    const std::wstring toggleKey = config ? config->findUserKeybind(L"Toggle Creative Mode Inv") : std::wstring();
    emptyHandPicture = new UISprite();
    emptyHandPicture->Initialize(0.0f, 0.0f, 100.0f, 100.0f);
    emptyHandPicture->setTexture("ui/textures/hand_icon.tga");
    addChild(emptyHandPicture);
    fullHandPicture = new UISprite();
    fullHandPicture->Initialize(0.0f, 0.0f, 100.0f, 100.0f);
    fullHandPicture->setTexture("ui/textures/hand_icon.tga");
    fullHandPicture->hide();
    addChild(fullHandPicture);
    handItemSlot = new UISingleInvSlot();
    handItemSlot->hoverColor[3] = 0.0f;
    handItemSlot->hoverColor[0] = handItemSlot->hoverColor[1] = handItemSlot->hoverColor[2] = 0.0f;
    handItemSlot->Initialize(-10.0f, -10.0f, 120.0f, 120.0f);
    handItemSlot->empty();
    handItemSlot->bracket->hide();
    handItemSlot->highlight = false;
    handItemSlot->showsToolTip = false;
    handItemSlot->leftPress = [this](UISingleInvSlot* s) { onSlotClicked(s); };
    handItemSlot->rightPress = [this](UISingleInvSlot* s) { onSlotRightClicked(s); };
    handItemSlot->bindInput(
        toggleKey, [this](bool p) { host.toggleInventory(p); }, InputSystem::kOncePerPress);
    addChild(handItemSlot);
    countLabel = new UIStaticText();
    countLabel->Initialize(80.0f, 80.0f, 0.0f, 0.0f);
    countLabel->setFont(L"Devinne Swash", 16);
    countLabel->focusable = false;
    countLabel->setText(L"");
    addChild(countLabel);
}

void UIHandSlot::onClear() {
    countLabel = nullptr;
    emptyHandPicture = fullHandPicture = nullptr;
    handItemSlot = nullptr;
}

IInventoryItem* UIHandSlot::item() const {
    return handItemSlot ? handItemSlot->item : nullptr;
}

// The full-hand picture is shown whatever next is, so emptying the slot goes through clear.
void UIHandSlot::setItem(IInventoryItem* next) {
    if (!handItemSlot)
        return;
    handItemSlot->setItem(next);
    emptyHandPicture->hide();
    fullHandPicture->show();
}

// With tellPlayer false only the widgets change, and the host is not asked to clear its held item.
void UIHandSlot::clear(bool tellPlayer) {
    if (!handItemSlot)
        return;
    if (tellPlayer)
        host.clearHeldItem();
    handItemSlot->empty();
    emptyHandPicture->show();
    fullHandPicture->hide();
}

void UIHandSlot::setCount(int n) {
    if (!countLabel)
        return;
    // A count of 3 shows as "+3"; zero hides the label.
    if (n != 0) {
        countLabel->setText(L"+" + std::to_wstring(n));
        countLabel->show();
    } else {
        countLabel->setText(L"0");
        countLabel->hide();
    }
}

void UIHandSlot::deleteItem() {
    // Read before the slot is emptied, because item() gives null afterwards. The item is taken out
    // of the inventory, the host's hand and the slot before it is deleted, so that none of them is
    // left with a pointer to it.
    IInventoryItem* held = item();
    if (!held)
        return;
    host.removeFromInventory(held);
    host.clearHeldItem();
    handItemSlot->empty();
    host.deleteItem(held);
    emptyHandPicture->show();
    fullHandPicture->hide();
}

void UIHandSlot::onSlotClicked(UISingleInvSlot* slot) {
    clearUIFocus();
    UIManager* m = manager();
    if (!m)
        return;
    // The trade itself happens in tradeWithCursor; the cases bring the pictures in line with its
    // result. A pick-up also clears the host's held item, but only for a slot that empties on
    // pick-up.
    switch (slot->tradeWithCursor(*m)) {
        case UISingleInvSlot::Trade::PutDown:
            emptyHandPicture->hide();
            fullHandPicture->show();
            break;
        case UISingleInvSlot::Trade::TookUp:
            if (slot->emptiesOnPickUp)
                clear(true);
            break;
        case UISingleInvSlot::Trade::Refused:
            break;
    }
    host.refreshEquippedItem();
}

void UIHandSlot::onSlotRightClicked(UISingleInvSlot*) {
    clearUIFocus();
    UIManager* m = manager();
    IInventoryItem* held = item();
    // Nothing moves while the cursor holds an item or the backpack is full. Without the last test,
    // clear below would take away an item the backpack had no room for.
    if (!backpack || !m || m->heldItem || !held || backpack->isFull())
        return;
    backpack->addItem(held);
    if (held->isPlaceableObject())
        held->playRemovalSound();
    clear(true);
    host.refreshEquippedItem();
}
