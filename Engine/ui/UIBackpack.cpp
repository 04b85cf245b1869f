/*
 * Runs the item grid of the backpack, where clicks move item pointers between the cells, the
 * manager's held item, the hand slot and the world. An item being held has either left its cell or
 * still sits in it, and in the second case pickedFrom names that cell. The drop, background click
 * and close paths test pickedFrom to tell the two apart. The host is told separately when an item
 * enters or leaves the inventory, since filling or emptying a cell does not do that here.
 */
#include "ui/UIBackpack.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "ui/IInventoryHost.h"
#include "ui/IInventoryItem.h"
#include "ui/UIHandSlot.h"
#include "ui/UIManager.h"
#include "ui/UISingleInvSlot.h"
#include "ui/UISprite.h"

UIBackpack::UIBackpack(IInventoryHost& host) : host(host) {}

// Runs for the window and again for each cell, so that both answer to the same keys.
void UIBackpack::bindWindowKeys(UIObjectWithInput* w) {
    const float once = InputSystem::kOncePerPress;
    const GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    // The player's own key wins; without a configuration or an entry in it, the host's key for the
    // action is used.
    auto keyFor = [&](const std::wstring& action) {
        std::wstring key = config ? config->findUserKeybind(action) : std::wstring();
        return key.empty() ? host.stateKeyFor(action) : key;
    };
    w->bindInput(
        L"escape", [this](bool p) { host.toggleInventory(p); }, once);
    w->bindInput(
        keyFor(L"Put Away Hand Item"), [this](bool p) { host.putAwayHandItem(p); }, once);
    w->bindInput(
        keyFor(L"Toggle Creative Mode Inv"), [this](bool p) { host.toggleInventory(p); }, once);
}

void UIBackpack::onInitialize() {
    bindWindowKeys(this);
    bindInput(
        L"LClick", [this](bool p) { onBackgroundClicked(p); }, InputSystem::kOncePerPress);
    backgroundPicture = new UISprite();
    backgroundPicture->stretched = true;
    backgroundPicture->centered = true;
    backgroundPicture->Initialize(controller.size[0] / 2.0f, 560.0f, 578.0f, 538.0f);
    backgroundPicture->setTexture("UI/textures/tier0_inventoryScreen.tga");
    addChild(backgroundPicture);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            auto* cell = new UISingleInvSlot();
            const float color[4] = {0.0f, 0.0f, 0.0f, 0.2f};
            std::copy(color, color + 4, cell->slotColor);
            // Cells lie 94 apart and are stored row by row: row 1, column 2 sits at x 352, y 203
            // and is cells[6].
            cell->Initialize(164.0f + 94.0f * static_cast<float>(c), 109.0f + 94.0f * static_cast<float>(r), 80.0f,
                             80.0f);
            cell->bracket->hide();
            cell->empty();
            cell->leftPress = [this](UISingleInvSlot* s) { onSlotClicked(s); };
            cell->rightPress = [this](UISingleInvSlot* s) { onSlotRightClicked(s); };
            bindWindowKeys(cell);
            backgroundPicture->addChild(cell);
            cells[r * 4 + c] = cell;
        }
}

// Forgets the pointers without deleting the items. A null cells[0] afterwards makes addItem and
// equipStep return early.
void UIBackpack::onClear() {
    std::fill(std::begin(cells), std::end(cells), nullptr);
    backgroundPicture = nullptr;
    pickedFrom = nullptr;
}

// Takes the first free cell, row by row. Returns false for a null item, a grid not built yet or a
// full one; the caller then still has the item to deal with. The host is not told.
bool UIBackpack::addItem(IInventoryItem* item) {
    if (!item || !cells[0])
        return false;
    for (UISingleInvSlot* cell : cells)
        if (!cell->item) {
            cell->setItem(item);
            return true;
        }
    return false;
}

bool UIBackpack::isFull() const {
    for (UISingleInvSlot* cell : cells)
        if (!cell || !cell->item)
            return false;
    return true;
}

// Counts cells, not amounts: each matching cell adds 1.
int UIBackpack::countItems(const std::wstring& name) const {
    int n = 0;
    for (UISingleInvSlot* cell : cells)
        n += cell && cell->item && cell->item->itemName() == name;
    return n;
}

// Takes the first match out of the grid and hands it to the caller, neither deleting it nor
// telling the host. Null means no cell has that name.
IInventoryItem* UIBackpack::removeItem(const std::wstring& name) {
    for (UISingleInvSlot* cell : cells)
        if (cell && cell->item && cell->item->itemName() == name) {
            IInventoryItem* item = cell->item;
            cell->empty();
            // The cell no longer holds the picked item, so it must not stay recorded as its
            // source.
            if (pickedFrom == cell)
                pickedFrom = nullptr;
            return item;
        }
    return nullptr;
}

void UIBackpack::clear() {
    for (UISingleInvSlot* cell : cells) {
        if (!cell || !cell->item)
            continue;
        IInventoryItem* item = cell->item;
        // The cell lets go before the item is deleted, so it never points at a dead object.
        cell->empty();
        host.removeFromInventory(item);
        host.deleteItem(item);
    }
    pickedFrom = nullptr;
}

// Walks down a column, then on to the next, until it finds an equipable item for the hand. Forward
// from row 3, column 3 leads to row 0, column 0; backward from row 0, column 0 leads to row 3,
// column 3. The starting cell is not tried, and coming back to it ends the search with the
// position unchanged.
void UIBackpack::equipStep(int direction) {
    if (!handSlot || !cells[0])
        return;
    const int startRow = equipRow, startColumn = equipColumn;
    for (;;) {
        equipRow += direction;
        if (equipRow == 4 || equipRow == -1) {
            equipRow = direction > 0 ? 0 : 3;
            equipColumn = (equipColumn + direction + 4) % 4;
        }
        if (equipRow == startRow && equipColumn == startColumn)
            return;
        UISingleInvSlot* cell = cells[equipRow * 4 + equipColumn];
        IInventoryItem* item = cell->item;
        if (item && item->itemType() == IInventoryItem::eEquipable) {
            swapWithHand(cell, true);
            return;
        }
    }
}

void UIBackpack::equipNext() {
    equipStep(1);
}

void UIBackpack::equipPrevious() {
    equipStep(-1);
}

void UIBackpack::swapWithHand(UISingleInvSlot* cell, bool tellPlayer) {
    // Both pointers are read before either slot changes, or the exchange would lose one of the
    // items.
    IInventoryItem* item = cell->item;
    IInventoryItem* former = handSlot->item();
    if (former && tellPlayer)
        handSlot->clear(true);
    handSlot->setItem(item);
    if (former)
        cell->setItem(former);
    else
        cell->empty();
    host.refreshEquippedItem();
}

// The host gets only a name and a durability, not the object, so the callers must still dispose of
// the item. Types other than equipable pass 0.
void UIBackpack::dropHeldIntoWorld(IInventoryItem* item) {
    host.dropItem(item->itemName(), item->itemType() == IInventoryItem::eEquipable ? item->durability() : 0.0f);
}

// With an item held, a cell that accepts drops takes it and gives up its former content to be
// held. Otherwise the click picks up the cell's item, or with shift drops it into the world.
void UIBackpack::onSlotClicked(UISingleInvSlot* cell) {
    clearUIFocus();
    UIManager* m = manager();
    if (!m)
        return;
    IInventoryItem* held = m->heldItem;
    if (held && cell->acceptsDrop) {
        IInventoryItem* former = cell->item;
        // True when the held item never left its source cell. That cell is emptied unless it is
        // also the target, so the object does not end up in two cells.
        const bool moved = pickedFrom && pickedFrom->item == held;
        if (moved && pickedFrom != cell)
            pickedFrom->empty();
        pickedFrom = nullptr;
        cell->setItem(held);
        // A moved item was never taken out of the host's inventory, so adding it again would enter
        // it twice.
        if (!moved)
            host.addToInventory(held);
        if (held->itemType() == IInventoryItem::ePlaceable)
            held->playRemovalSound();
        // Dropping an item back on its own cell finds it there as the former content; holding it
        // again would undo the drop.
        m->setHeldItem(former == held ? nullptr : former);
    } else {
        IInventoryItem* item = cell->item;
        if (!item)
            return;
        if (host.shiftHeld()) {
            if (item->itemType() == IInventoryItem::ePlaceableMaterial)
                return;
            // The drop reads the item's name and durability, so it has to come before the
            // deletion.
            dropHeldIntoWorld(item);
            host.removeFromInventory(item);
            cell->empty();
            host.deleteItem(item);
            return;
        }
        m->setHeldItem(item);
        const int type = item->itemType();
        if (type == IInventoryItem::ePlaceable || type == IInventoryItem::eEquipable ||
            type == IInventoryItem::ePlaceableMaterial) {
            item->playRemovalSound();
            if (cell->emptiesOnPickUp) {
                host.removeFromInventory(item);
                cell->empty();
            }
        } else {
            // Other types stay visible in their cell while held; only the source is noted, and the
            // equipped item needs no refresh.
            pickedFrom = cell;
            return;
        }
    }
    host.refreshEquippedItem();
}

// Exchanges the cell with the hand and then toggles the inventory. Does nothing while an item is
// held, so that one cannot be stranded by the window closing.
void UIBackpack::onSlotRightClicked(UISingleInvSlot* cell) {
    clearUIFocus();
    UIManager* m = manager();
    if (!m || m->heldItem || !cell->item || !handSlot)
        return;
    IInventoryItem* item = cell->item;
    if (item->isPlaceableObject())
        item->playRemovalSound();
    swapWithHand(cell, false);
    host.toggleInventory(true);
}

// Acts only on presses outside the picture. A held placeable material blocks the click altogether;
// other held items are dropped into the world before the inventory is toggled.
void UIBackpack::onBackgroundClicked(bool pressed) {
    if (!pressed || !backgroundPicture || backgroundPicture->mouseOver)
        return;
    clearUIFocus();
    UIManager* m = manager();
    if (m && m->heldItem) {
        IInventoryItem* held = m->heldItem;
        if (held->itemType() == IInventoryItem::ePlaceableMaterial)
            return;
        dropHeldIntoWorld(held);
        // The manager lets go first, so it does not keep a pointer to the object deleted below.
        m->setHeldItem(nullptr);
        if (pickedFrom && pickedFrom->item == held) {
            // It is still in its cell: the world's copy takes its place.
            host.removeFromInventory(held);
            pickedFrom->empty();
        }
        pickedFrom = nullptr;
        // The world holds a new object now; the held one must not linger.
        host.removeFromInventory(held);
        host.deleteItem(held);
    }
    host.toggleInventory(true);
}

void UIBackpack::open() {
    openModal();
}

void UIBackpack::close() {
    if (UIRenderer* r = renderer())
        r->playSound(L"Click1");
    UIManager* m = manager();
    if (m && m->heldItem) {
        IInventoryItem* held = m->heldItem;
        m->setHeldItem(nullptr);
        if (pickedFrom && pickedFrom->item == held) {
            pickedFrom = nullptr;  // it never left its cell
        } else if (held->itemType() != IInventoryItem::ePlaceableMaterial) {
            dropHeldIntoWorld(held);
            host.removeFromInventory(held);
            host.deleteItem(held);
        } else if (!addItem(held)) {
            // A material goes back into the grid; with no room it is dropped.
            dropHeldIntoWorld(held);
            host.removeFromInventory(held);
            host.deleteItem(held);
        } else {
            // addItem has only filled a cell; the host must be told as well.
            host.addToInventory(held);
        }
    }
    closeModal([this] {
        if (handSlot)
            handSlot->clearMouseOver();
    });
}
