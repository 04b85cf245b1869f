/*
 * Shows one inventory item as an icon with a durability bar and passes mouse clicks to callbacks
 * set by the slot's user. setItem() and empty() keep the item pointer and the icon in step, and
 * Process() rereads the durability on each pass. Hovering repaints the background and, with tool
 * tips on, asks the UIManager to show the item's name. tradeWithCursor() is not bound to a click
 * here: a callback has to call it.
 */
#include "ui/UISingleInvSlot.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "ui/IInventoryItem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UICompositeSprite.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "ui/UIToolTip.h"

UISingleInvSlot::UISingleInvSlot() {
    // Without a config, tool tips stay off; with one, they follow devMode.
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    showsToolTip = config && config->devMode;
}

UISingleInvSlot::Trade UISingleInvSlot::tradeWithCursor(UIManager& m) {
    // Read before setItem() below overwrites the slot's item.
    IInventoryItem* former = item;
    IInventoryItem* held = m.heldItem;
    if (!held) {
        m.setHeldItem(former);
        if (former && former->isPlaceableObject())
            former->playPlacementSound();
        // Also returned when the slot was empty, so this result does not prove that an item was
        // picked up. The slot still points at the item, and emptying it is left to the caller.
        return Trade::TookUp;
    }
    const bool putDown = acceptsDrop;
    if (putDown) {
        setItem(held);
        if (held->itemType() == IInventoryItem::ePlaceable)
            held->playRemovalSound();
    }
    m.setHeldItem(former);
    return putDown ? Trade::PutDown : Trade::Refused;
}

void UISingleInvSlot::onInitialize() {
    const float w = controller.size[0], h = controller.size[1];
    background = new UIAlphaBox();
    background->Initialize(0.0f, 0.0f, w, h);
    paint(slotColor);
    addChild(background);
    bracket = new UISprite();
    bracket->Initialize(0.0f, 0.0f, w, h);
    bracket->setTexture("UI/textures/select_bracket.tga");
    addChild(bracket);
    icon = new UICompositeSprite();
    // Inset by 9 units on each side: a 64 unit slot gets a 46 unit icon.
    icon->Initialize(9.0f, 9.0f, w - 18.0f, h - 18.0f);
    icon->setHidden(true);
    addChild(icon);
    bindInput(
        L"LClick",
        [this](bool pressed) {
            // Looked up at the time of the click, so callbacks may be set or replaced after
            // initialisation. An unset one is skipped.
            const SlotCallback& c = pressed ? leftPress : leftRelease;
            if (c)
                c(this);
        },
        InputSystem::kOncePerPress);
    bindInput(
        L"RClick",
        [this](bool pressed) {
            const SlotCallback& c = pressed ? rightPress : rightRelease;
            if (c)
                c(this);
        },
        InputSystem::kOncePerPress);
}

void UISingleInvSlot::onClear() {
    background = nullptr;
    bracket = nullptr;
    icon = nullptr;
}

void UISingleInvSlot::paint(const float c[4]) {
    if (!background)
        return;
    // The box takes three colour components; the fourth goes into its separate opacity factor.
    std::copy(c, c + 3, background->color);
    background->opacityFactor = c[3];
}

// Dereferences the item on each Process(), so call empty() or setItem() before an item shown here
// is destroyed.
void UISingleInvSlot::refreshBar() {
    if (icon)
        icon->setBarValue(item ? item->durabilityFraction() : 0.0f);
}

int UISingleInvSlot::Process() {
    controller.Process();
    refreshBar();
    return 0;
}

void UISingleInvSlot::setItem(IInventoryItem* next) {
    // Set before the icon check, so a slot without widgets still tracks its item.
    item = next;
    refreshBar();
    if (!icon)
        return;
    if (!item) {
        icon->setTexture(std::string());
        icon->setHidden(true);
        return;
    }
    const std::wstring path = item->itemIconPath();
    if (!path.empty())
        icon->setTexture(toNarrow(path));
    icon->setHidden(false);
}

void UISingleInvSlot::empty() {
    item = nullptr;
    if (!icon)
        return;
    icon->setBarValue(0.0f);
    icon->setTexture(std::string());
    icon->setHidden(true);
}

void UISingleInvSlot::refreshIcon() {
    if (item && icon) {
        const std::wstring path = item->itemIconPath();
        // An item without an icon path keeps the picture already shown.
        if (!path.empty())
            icon->setTexture(toNarrow(path));
    }
}

void UISingleInvSlot::setColor(const float c[4]) {
    // With highlight off, the colour is not even stored, so turning highlight on later does not
    // bring it back.
    if (!highlight)
        return;
    std::copy(c, c + 4, slotColor);
    paint(slotColor);
}

void UISingleInvSlot::onMouseEnter() {
    UIObjectWithInput::onMouseEnter();
    paint(hoverColor);
    if (highlight && bracket)
        bracket->show();
    refreshBar();
}

void UISingleInvSlot::onMouseLeave() {
    UIObjectWithInput::onMouseLeave();
    paint(slotColor);
    if (highlight && bracket)
        bracket->hide();
    // A slot that shows no tool tips must not hide the shared one, which another widget may be
    // using.
    if (showsToolTip)
        if (UIManager* m = manager())
            if (m->toolTip) {
                m->toolTip->setText(L"");
                m->toolTip->hide();
            }
}

void UISingleInvSlot::onMouseHover(const float rel[2], float secondsOver) {
    if (secondsOver <= 0.5f || !item || !showsToolTip)
        return;
    UIManager* m = manager();
    // The scale is a divisor below, so zero has to be ruled out.
    if (!m || m->uiScale == 0.0f)
        return;
    float a[2];
    getAbsolutePosition(a);
    // Pixels are divided back into unscaled units. With a scale of 2, a slot at x = 100 and the
    // mouse 20 pixels into it, x is (100 + 20 + 10) / 2 = 65.
    const float at[2] = {(a[0] + rel[0] + 10.0f) / m->uiScale, (a[1] + rel[1]) / m->uiScale};
    m->showToolTip(at, item->itemName());
}
