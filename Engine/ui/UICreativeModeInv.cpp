/*
 * Shows a catalogue of items in a scrolled grid and hands out new instances of them. onInitialize
 * builds the widgets and fills allItems; a search copies the matching pointers to filteredItems,
 * and firstShown and lastShown mark the part of that list the slots show. The wheel only changes
 * the slider's value; Process turns that value into a range and refreshes the slots when the first
 * index has moved. A click on a slot puts a new item on the UI manager's cursor, and a click on
 * the background deletes it.
 */
#include "ui/UICreativeModeInv.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "ui/IInventoryHost.h"
#include "ui/IInventoryItem.h"
#include "ui/UIHotBar.h"
#include "ui/UIInputBox.h"
#include "ui/UIManager.h"
#include "ui/UISingleInvSlot.h"
#include "ui/UISlider.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <cmath>

// host is kept as a reference and used by the key callbacks, so it must outlive the window. hotBar
// may be null and is tested at each press.
UICreativeModeInv::UICreativeModeInv(IInventoryHost& host, UIHotBar* hotBar) : host(host), hotBar(hotBar) {}

// Called for the window and for each slot, so the same keys work from either. The callbacks hold
// this, so w must not outlive the window.
void UICreativeModeInv::bindWindowKeys(UIObjectWithInput* w) {
    const float once = InputSystem::kOncePerPress;
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    w->bindInput(
        L"MouseWheelDown", [this](bool p) { scrollDown(p); }, once);
    w->bindInput(
        L"MouseWheelUp", [this](bool p) { scrollUp(p); }, once);
    auto toggle = [this](bool p) { host.toggleInventory(p); };
    w->bindInput(L"escape", toggle, once);
    // The user's own key, else the one the playing state binds: the key
    // that opened the window closes it.
    std::wstring toggleKey = config ? config->findUserKeybind(L"Toggle Creative Mode Inv") : std::wstring();
    if (toggleKey.empty())
        toggleKey = host.stateKeyFor(L"Toggle Creative Mode Inv");
    w->bindInput(toggleKey, toggle, once);
    w->bindInput(
        host.stateKeyFor(L"Previous Hotbar Page"),
        [this](bool p) {
            if (hotBar)
                hotBar->previousPage(p);
        },
        once);
    w->bindInput(
        host.stateKeyFor(L"Next Hotbar Page"),
        [this](bool p) {
            if (hotBar)
                hotBar->nextPage(p);
        },
        once);
}

void UICreativeModeInv::onInitialize() {
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    const bool dev = config && config->devMode;
    bindWindowKeys(this);
    bindInput(
        L"LClick", [this](bool p) { onBackgroundClicked(p); }, InputSystem::kOncePerPress);
    auto* back = new UISprite();
    back->stretched = true;
    back->centered = true;
    back->Initialize(controller.size[0] / 2.0f, 460.0f, 738.0f, 690.0f);
    back->setTexture("UI/textures/ui_allitems.tga");
    addChild(back);

    scrollSlider = new UISlider();
    scrollSlider->Initialize(665.0f, 33.0f, 50.0f, 106.0f);
    scrollSlider->startPoint[0] = scrollSlider->endPoint[0] = 665.0f;
    scrollSlider->startPoint[1] = 33.0f;
    scrollSlider->endPoint[1] = 593.0f;
    scrollSlider->knob->setTexture("UI/textures/ui_pully.tga");
    back->addChild(scrollSlider);

    auto* searchLabel = new UIStaticText();
    searchLabel->Initialize(310.0f, -35.0f, 0.0f, 0.0f);
    searchLabel->setFont(L"Devinne Swash", 14);
    searchLabel->setText(L"Search:");
    searchLabel->setHidden(!dev);
    back->addChild(searchLabel);
    searchBox = new UIInputBox();
    const float normal[4] = {0.3f, 0.3f, 0.3f, 0.5f}, hover[4] = {0.3f, 0.3f, 0.3f, 0.75f},
                focus[4] = {0.0f, 0.3f, 0.0f, 0.75f};
    std::copy(normal, normal + 4, searchBox->normalColor);
    std::copy(hover, hover + 4, searchBox->hoverColor);
    std::copy(focus, focus + 4, searchBox->focusColor);
    searchBox->Initialize(390.0f, -35.0f, 318.0f, 32.0f);
    UIInputBox* box = searchBox;
    searchBox->bindInput(
        L"LClick", [box](bool p) { box->setFocus(p); }, InputSystem::kOncePerPress);
    searchBox->textChangedCallback = [this] { onSearchChanged(); };
    searchBox->setHidden(!dev);
    back->addChild(searchBox);

    allItems.clear();
    filteredItems.clear();
    for (int r = 0; r < kColumns; ++r)
        for (int c = 0; c < kColumns; ++c) {
            auto* slot = new UISingleInvSlot();
            // Slots are 80 wide on a pitch of 89: row 2, column 3 lands at x 314, y 215 and goes
            // to index 17. The last column ends at 661, just short of the slider at 665.
            slot->Initialize(47.0f + 89.0f * static_cast<float>(c), 37.0f + 89.0f * static_cast<float>(r), 80.0f,
                             80.0f);
            slot->bracket->hide();
            // The slots are a catalogue: nothing can be dropped in, and a pick-up leaves the entry
            // in place.
            slot->acceptsDrop = false;
            slot->emptiesOnPickUp = false;
            slot->leftPress = [this](UISingleInvSlot* s) { onSlotClicked(s); };
            bindWindowKeys(slot);
            back->addChild(slot);
            slots[r * kColumns + c] = slot;
        }
    // Names for which the host returns no item are skipped, so neither list holds a null and the
    // search can use each pointer unchecked.
    for (const std::wstring& name : host.creativeItemNames())
        if (IInventoryItem* item = host.createItem(name)) {
            allItems.push_back(item);
            filteredItems.push_back(item);
        }
    resetShownRange();
    refreshSlots();
}

void UICreativeModeInv::onClear() {
    searchBox = nullptr;
    scrollSlider = nullptr;
    std::fill(std::begin(slots), std::end(slots), nullptr);
}

// The range is inclusive: 60 items give 0 to 48, 10 give 0 to 9, and an empty list gives lastShown
// -1, with which the loop in refreshSlots runs zero times.
void UICreativeModeInv::resetShownRange() {
    firstShown = 0;
    const int n = static_cast<int>(filteredItems.size());
    lastShown = n < kSlots + 1 ? n - 1 : kSlots - 1;
}

void UICreativeModeInv::refreshSlots() {
    if (!slots[0])
        return;
    for (UISingleInvSlot* s : slots)
        s->empty();
    const int n = static_cast<int>(filteredItems.size());
    for (int j = firstShown; j <= lastShown && j < n; ++j)
        if (j - firstShown < kSlots)
            slots[j - firstShown]->setItem(filteredItems[static_cast<size_t>(j)]);
    // Rounds up, so a partly filled row counts: 50 items make 8 rows.
    rowCount = (n + kColumns - 1) / kColumns;
}

int UICreativeModeInv::Process() {
    UIObjectWithInput::Process();
    if (rowCount > kColumns && scrollSlider) {
        const int n = static_cast<int>(filteredItems.size());
        // The slider's 0 to 1 covers the rows that do not fit. With 50 items there are 8 rows, so
        // value 1 gives firstShown 7 and lastShown 49. Rounding instead of truncating keeps a sum
        // of float steps that ends just under a whole row from falling back one row.
        firstShown = kColumns * static_cast<int>(std::round(scrollSlider->getValue() * (rowCount - kColumns)));
        lastShown = n > firstShown + kSlots ? firstShown + kSlots - 1 : n - 1;
        if (firstShown != lastRefreshedFirst) {
            refreshSlots();
            lastRefreshedFirst = firstShown;
        }
    }
    return 0;
}

// One notch moves one row: with 10 rows the step is 1/3. The rowCount test comes before the
// division, which would be by zero at exactly 7 rows.
void UICreativeModeInv::scrollUp(bool pressed) {
    if (!pressed || firstShown == 0 || rowCount <= kColumns || !scrollSlider)
        return;
    scrollSlider->setValue(scrollSlider->getValue() - 1.0f / static_cast<float>(rowCount - kColumns));
}

void UICreativeModeInv::scrollDown(bool pressed) {
    if (!pressed || rowCount <= kColumns || !scrollSlider || lastShown >= static_cast<int>(filteredItems.size()) - 1)
        return;
    scrollSlider->setValue(scrollSlider->getValue() + 1.0f / static_cast<float>(rowCount - kColumns));
}

void UICreativeModeInv::onSearchChanged() {
    if (!searchBox)
        return;
    // Both the text and the names are lowered, so case does not matter; an empty text brings back
    // the whole list.
    const std::wstring text = toLowerCopy(searchBox->getText());
    filteredItems.clear();
    for (IInventoryItem* item : allItems)
        if (text.empty() || toLowerCopy(item->itemName()).find(text) != std::wstring::npos)
            filteredItems.push_back(item);
    resetShownRange();
    refreshSlots();
}

void UICreativeModeInv::onSlotClicked(UISingleInvSlot* slot) {
    clearUIFocus();
    UIManager* m = manager();
    // With an item already on the cursor a click makes no new one, so the held item is not
    // overwritten.
    if (!m || m->heldItem || !slot->item)
        return;
    IInventoryItem* made = host.createItem(slot->item->itemName());
    if (!made)
        return;
    m->setHeldItem(made);
    if (made->itemType() == IInventoryItem::ePlaceable)
        slot->item->playRemovalSound();
}

void UICreativeModeInv::onBackgroundClicked(bool pressed) {
    if (!pressed)
        return;
    UIManager* m = manager();
    if (m && m->heldItem) {
        IInventoryItem* held = m->heldItem;
        // Taken off the cursor first, so the manager is not left with a pointer to a deleted item.
        m->setHeldItem(nullptr);
        host.deleteItem(held);
    }
    clearUIFocus();
}

void UICreativeModeInv::open() {
    openModal();
}

void UICreativeModeInv::close() {
    if (UIRenderer* r = renderer())
        r->playSound(L"Click1");
    UIManager* m = manager();
    if (m)
        m->setHeldItem(nullptr);
    closeModal();
}
