/*
 * Shows one page of creative items at a time in a row of slots and tracks which slot is selected.
 * The slots are the working copy and the pages array is the store: storePage copies slots to the
 * current page, showPage copies a page to the slots. Code that changes a slot must therefore store
 * before the page turns, or the change is lost. The host opens and closes the grid, deletes items
 * and is told the held item's name after a page turn. A null slots[0] marks a bar whose widgets
 * are not built, and many methods do nothing then.
 */
#include "ui/UIHotBar.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "ui/IInventoryHost.h"
#include "ui/IInventoryItem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIButton.h"
#include "ui/UIManager.h"
#include "ui/UISingleInvSlot.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <algorithm>
#include <iterator>
#include <vector>

namespace {
// Gives an empty name when no game config is present.
std::wstring userKey(const std::wstring& action) {
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    return config ? config->findUserKeybind(action) : std::wstring();
}
}

UIHotBar::UIHotBar(IInventoryHost& host) : host(host) {}

void UIHotBar::onInitialize() {
    stretched = true;
    setSize(864.0f, 96.0f);
    const std::wstring toggleKey = userKey(L"Toggle Creative Mode Inv");
    const float once = InputSystem::kOncePerPress;
    auto toggle = [this](bool p) { host.toggleInventory(p); };
    // New widgets carry no escape binding, so the flag has to say so before bindEscape runs at the
    // end.
    escapeBound = false;

    hintLabel = new UIStaticText();
    hintLabel->Initialize(15.0f, -27.0f, 0.0f, 0.0f);
    hintLabel->setFont(L"FreeSans", 14);
    hintLabel->focusable = false;
    addChild(hintLabel);
    pageNumberBacker = new UISprite();
    pageNumberBacker->Initialize(868.0f, 29.0f, 36.0f, 36.0f);
    pageNumberBacker->setTexture("UI/textures/Number_backer.tga");
    addChild(pageNumberBacker);
    pageNumberLabel = new UIStaticText();
    pageNumberLabel->Initialize(884.0f, 48.0f, 0.0f, 0.0f);
    pageNumberLabel->setFont(L"FreeSans", 16);
    pageNumberLabel->centeredText = true;
    pageNumberLabel->focusable = false;
    addChild(pageNumberLabel);
    // The helper captures by reference and is used only inside this method. The click handler it
    // creates outlives the call, so that one copies this and the member pointer instead.
    auto pageButton = [&](float y, const char* picture, void (UIHotBar::*turn)(bool)) {
        auto* b = new UIButton();
        b->Initialize(871.0f, y, 32.0f, 32.0f);
        b->setTexture(picture);
        b->bindInput(
            L"LClick", [this, turn](bool p) { (this->*turn)(p); }, once);
        b->bindInput(toggleKey, toggle, once);
        addChild(b);
        return b;
    };
    previousPageButton = pageButton(-1.0f, "ui/Textures/upArrow.tga", &UIHotBar::previousPage);
    nextPageButton = pageButton(66.0f, "ui/Textures/downArrow.tga", &UIHotBar::nextPage);
    auto* box = new UIAlphaBox();
    box->Initialize(0.0f, 0.0f, 864.0f, 96.0f);
    box->opacityFactor = 0.55f;
    addChild(box);
    auto* frame = new UISprite();
    frame->Initialize(-6.0f, -5.0f, 872.0f, 104.0f);
    frame->setTexture("ui/textures/UIhotbar.tga");
    addChild(frame);
    for (int i = 0; i < kSlots; ++i) {
        auto* slot = new UISingleInvSlot();
        std::copy(normalSlotColor, normalSlotColor + 4, slot->slotColor);
        std::copy(selectedSlotColor, selectedSlotColor + 4, slot->hoverColor);
        // Slots are 78 wide with 12 between them: slot 0 starts at 33 and slot 8 at 753.
        slot->Initialize(33.0f + 90.0f * static_cast<float>(i), 8.0f, 78.0f, 78.0f);
        slot->empty();
        slot->bracket->hide();
        slot->leftPress = [this](UISingleInvSlot* s) { onSlotClicked(s); };
        slot->bindInput(toggleKey, toggle, once);
        addChild(slot);
        slots[i] = slot;
    }
    highlightSelected();
    // The pages outlive onClear, so a rebuilt bar gets its stored items back here. This and the
    // calls around it need the slots created above.
    showPage(0);
    bindEscape(host.inventoryOpen());
}

// The grid's state is polled on each pass, so the binding follows it however the grid was opened
// or closed.
int UIHotBar::Process() {
    UIObject::Process();
    // Before the frame's keys are dispatched (the UI runs first).
    bindEscape(host.inventoryOpen());
    return 0;
}

void UIHotBar::bindEscape(bool gridOpen) {
    // Acts only when the state changes, which keeps the call from Process cheap and avoids binding
    // the key twice.
    if (gridOpen == escapeBound || !slots[0])
        return;
    escapeBound = gridOpen;
    auto close = [this](bool p) {
        // Checked again at the key press: the grid may have closed since the binding was made, and
        // a toggle would then open it.
        if (host.inventoryOpen())
            host.toggleInventory(p);
    };
    std::vector<UIObjectWithInput*> widgets(std::begin(slots), std::end(slots));
    widgets.push_back(previousPageButton);
    widgets.push_back(nextPageButton);
    for (UIObjectWithInput* w : widgets) {
        if (gridOpen)
            w->bindInput(L"escape", close, InputSystem::kOncePerPress);
        else
            w->unbindInput(L"escape");
    }
}

// Only the widget pointers are dropped; the stored pages and the selected slot stay as they are.
void UIHotBar::onClear() {
    hintLabel = pageNumberLabel = nullptr;
    pageNumberBacker = nullptr;
    previousPageButton = nextPageButton = nullptr;
    std::fill(std::begin(slots), std::end(slots), nullptr);
}

void UIHotBar::draw() {
    if (!hintLabel || !slots[0])
        return;
    bool allEmpty = true;
    for (UISingleInvSlot* s : slots)
        allEmpty = allEmpty && !s->item;
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    IInventoryItem* selected = slots[selectedSlot]->item;
    std::wstring hint;
    // An empty bar asks for items; otherwise the selected item's name shows in developer mode
    // only, and in other cases the hint is blank.
    if (allEmpty)
        hint = L"Open Inventory to Add Items";
    else if (selected && config && config->devMode)
        hint = selected->itemName();
    // The label is touched only when the hint differs, since this runs at every draw.
    if (hint != hintLabel->text)
        hintLabel->setText(hint);
}

void UIHotBar::highlightSelected() {
    if (!slots[selectedSlot])
        return;
    slots[selectedSlot]->setColor(selectedSlotColor);
    if (slots[selectedSlot]->highlight)
        slots[selectedSlot]->bracket->show();
}

// Needs built slots, which the callers check. The old slot is restored before selectedSlot
// changes, as the index is the only record of which slot is highlighted.
void UIHotBar::select(int next) {
    UISingleInvSlot* old = slots[selectedSlot];
    old->setColor(normalSlotColor);
    if (old->highlight)
        old->bracket->hide();
    selectedSlot = next;
    highlightSelected();
}

void UIHotBar::selectNext() {
    if (slots[0])
        select((selectedSlot + 1) % kSlots);
}

void UIHotBar::selectPrevious() {
    // Adding kSlots keeps the value from going negative: from slot 0, (0 + 9 - 1) % 9 gives 8.
    if (slots[0])
        select((selectedSlot + kSlots - 1) % kSlots);
}

// The search covers the shown page only, from the left. Without a match the selection stays where
// it was.
bool UIHotBar::selectItemByName(const std::wstring& name) {
    for (int i = 0; i < kSlots; ++i)
        if (slots[i] && slots[i]->item && slots[i]->item->itemName() == name) {
            select(i);
            return true;
        }
    return false;
}

IInventoryItem* UIHotBar::selectedItem() const {
    return slots[selectedSlot] ? slots[selectedSlot]->item : nullptr;
}

bool UIHotBar::isEmpty() const {
    return std::none_of(std::begin(slots), std::end(slots), [](const UISingleInvSlot* s) { return s && s->item; });
}

// The item goes into the first free slot of the shown page and becomes the selection. Other pages
// are not searched for room.
void UIHotBar::addItem(IInventoryItem* item) {
    if (!item || !slots[0])
        return;
    for (UISingleInvSlot* s : slots)
        if (!s->item) {
            s->setItem(item);
            storePage();
            selectItemByName(item->itemName());
            return;
        }
    // The page is full, so the selected slot's item gives way to the new one.
    UISingleInvSlot* s = slots[selectedSlot];
    IInventoryItem* old = s->item;
    s->setItem(item);
    storePage();
    // The replaced item leaves every page before it goes.
    for (auto& page : pages)
        for (auto*& entry : page)
            if (entry == old)
                entry = nullptr;
    host.deleteItem(old);
}

void UIHotBar::clear() {
    if (!slots[0])
        return;
    // The slots let go of their items before the deletions below, so none is left showing a
    // deleted item. The current page number is not changed.
    for (UISingleInvSlot* s : slots)
        s->empty();
    // Each stored item is deleted once, even if it was stored twice.
    std::vector<IInventoryItem*> gone;
    for (auto& page : pages)
        for (auto*& entry : page) {
            if (entry && std::find(gone.begin(), gone.end(), entry) == gone.end()) {
                gone.push_back(entry);
                host.deleteItem(entry);
            }
            entry = nullptr;
        }
    selectedSlot = 0;
    hintLabel->setText(L"");
    for (UISingleInvSlot* s : slots) {
        // Every slot loses its highlight, including slot 0, which is now the selection;
        // highlightSelected puts it back.
        s->setColor(normalSlotColor);
        if (s->highlight)
            s->bracket->hide();
    }
}

void UIHotBar::storePage() {
    for (int i = 0; i < kSlots; ++i)
        pages[currentPage][i] = slots[i] ? slots[i]->item : nullptr;
}

// Does not save the page being left, so its slots must already be stored. A page number out of
// range is ignored.
void UIHotBar::showPage(int page) {
    if (page < 0 || page >= kPages || !slots[0])
        return;
    currentPage = page;
    pageNumberLabel->setText(std::to_wstring(page + 1));
    for (int i = 0; i < kSlots; ++i)
        slots[i]->setItem(pages[page][i]);
}

// An empty slot or a placeable material gives the host an empty name, meaning no held item.
void UIHotBar::heldFollowsSelection() {
    IInventoryItem* item = selectedItem();
    host.setHeldItem(item && item->itemType() != IInventoryItem::ePlaceableMaterial ? item->itemName()
                                                                                    : std::wstring());
}

void UIHotBar::nextPage(bool pressed) {
    if (!pressed)
        return;
    // Wraps around: the last page, 8, is followed by page 0.
    showPage((currentPage + 1) % kPages);
    // The selected slot keeps its index but may now hold a different item.
    heldFollowsSelection();
}

void UIHotBar::previousPage(bool pressed) {
    if (!pressed)
        return;
    showPage((currentPage + kPages - 1) % kPages);
    heldFollowsSelection();
}

void UIHotBar::onSlotClicked(UISingleInvSlot* slot) {
    // Focus is released on every click, even when the grid is closed and no item can move.
    clearUIFocus();
    if (!host.inventoryOpen())
        return;
    UIManager* m = manager();
    if (!m)
        return;
    // Read before the trade, because the trade can change what the slot holds.
    const bool holdsOne = slot->item != nullptr;
    if (slot->tradeWithCursor(*m) == UISingleInvSlot::Trade::TookUp && holdsOne && slot->emptiesOnPickUp)
        slot->empty();
    // Saves the result of the trade, or the next showPage would bring back the old contents.
    storePage();
}
