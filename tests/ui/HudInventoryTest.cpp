/*
 * Checks the inventory widgets by calling their handlers or running frames, then reading their
 * public fields. Items are made through the fake host, which owns them, and travel through slots,
 * cells, the hand and the cursor as plain pointers, so comparing pointers shows where an object
 * ended up. The cursor is the manager's held item, shared by the widgets of one test, so what one
 * click leaves there is what the next click starts with. Flags such as the shift key or the open
 * inventory are set on the host before a click, and its records of deletions, drops and toggles
 * are read afterwards.
 */
#include "UITestFixture.h"
#include "core/GameConfig.h"
#include "ui/IInventoryHost.h"
#include "ui/IInventoryItem.h"
#include "ui/UIBackpack.h"
#include "ui/UICreativeModeInv.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include "ui/UIInputBox.h"
#include "ui/UISingleInvSlot.h"
#include "ui/UISlider.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include "ui/UIToolBar.h"
#include <algorithm>
#include <memory>
#include <set>

namespace {
struct Item : IInventoryItem {
    Item(std::wstring n, int t, float d = 0, float m = 0) : name(std::move(n)), type(t), dur(d), maxDur(m) {}
    std::wstring itemName() const override { return name; }
    int itemType() const override { return type; }
    std::wstring itemIconPath() const override { return L"icons/" + name + L".tga"; }
    float durability() const override { return dur; }
    float maxDurability() const override { return maxDur; }
    // Every type except a crafting ingredient counts as placeable, so an equipable such as the
    // Pick answers true here too.
    bool isPlaceableObject() const override { return type != eCraft; }
    std::wstring name;
    int type;
    float dur, maxDur;
};

// The object system and the player: every item it makes is owned here, and
// a second delete of one object fails the test (as it would crash the game).
struct FakeHost : IInventoryHost {
    // An unregistered name gives null. A known one gives a new object on each call, so two items
    // of one name can be told apart by pointer. Each starts at durability 80 of 100, the 80 that
    // the shift-click test expects in its drop record.
    IInventoryItem* createItem(const std::wstring& name) override {
        auto it = types.find(name);
        if (it == types.end())
            return nullptr;
        live.push_back(std::make_unique<Item>(name, it->second, 80, 100));
        return live.back().get();
    }
    // Null is ignored. The object is only marked as deleted and stays in live until the host goes,
    // so its address cannot be reused by a later item and a test may still compare a pointer to
    // it.
    void deleteItem(IInventoryItem* item) override {
        if (!item)
            return;
        // Looked up before the insert, because a set would silently swallow the second entry.
        EXPECT_EQ(deleted.count(item), 0u) << "deleted twice";
        deleted.insert(item);
        inventory.erase(item);
    }
    std::vector<std::wstring> creativeItemNames() const override { return creative; }
    void setHeldItem(const std::wstring& name) override { held = name; }
    void clearHeldItem() override { held.clear(); }
    void addToInventory(IInventoryItem* item) override { inventory.insert(item); }
    void removeFromInventory(IInventoryItem* item) override { inventory.erase(item); }
    bool inventoryOpen() const override { return open; }
    // Adds 1 for a press and 0 for a release, so only calls with true are counted.
    void toggleInventory(bool pressed) override { toggles += pressed; }
    void putAwayHandItem(bool) override {}
    void refreshEquippedItem() override { ++refreshes; }
    void dropItem(const std::wstring& name, float durability) override { drops.emplace_back(name, durability); }
    std::wstring stateKeyFor(const std::wstring&) const override { return L""; }
    bool shiftHeld() const override { return shift; }

    // The names createItem knows. A test that needs others adds them before it builds the widget
    // that will ask for them.
    std::map<std::wstring, int> types{{L"Pick", IInventoryItem::eEquipable},
                                      {L"Stone", IInventoryItem::ePlaceableMaterial},
                                      {L"Chair", IInventoryItem::ePlaceable},
                                      {L"Stick", IInventoryItem::eCraft}};
    std::vector<std::wstring> creative;
    // Holding pointers rather than items keeps the addresses handed out valid when the vector
    // grows.
    std::vector<std::unique_ptr<Item>> live;
    // The inventory set follows only the host's add, remove and delete calls. It is separate from
    // the pack's cells, so a test can check both sides of a move.
    std::set<IInventoryItem*> deleted, inventory;
    std::vector<std::pair<std::wstring, float>> drops;
    std::wstring held;
    bool open = true, shift = false;
    int toggles = 0, refreshes = 0;
};

class HudTest : public UITest {
protected:
    HudTest() : config(GameConfig::DefaultsOnly{}) {
        config.gameMode = 1;
        EngineGlobals::getInstance()->gameConfig = &config;
    }
    // The config is a member and dies with the fixture, so the global pointer is cleared first and
    // cannot dangle into the next test.
    ~HudTest() override { EngineGlobals::getInstance()->gameConfig = nullptr; }
    // Builds a widget with the given constructor arguments, initializes it and only then hands it
    // to the manager. The tests keep the returned pointer for access and do not delete it.
    template <typename W, typename... A>
    W* add(float x, float y, float w, float h, A&&... args) {
        auto* widget = new W(std::forward<A>(args)...);
        widget->Initialize(x, y, w, h);
        manager->addUIObject(widget);
        return widget;
    }
    GameConfig config;
    FakeHost host;
};
}

TEST_F(HudTest, HotBarPagesAndSelectionWrap) {
    // Width and height are passed as 0, yet the bar ends up 864 wide: it sets its own size.
    auto* bar = add<UIHotBar>(960, 1018, 0, 0, host);
    EXPECT_FLOAT_EQ(bar->controller.size[0], 864.0f);
    // Pages count from 0 and the label shows the index plus one: stepping back from page 0 wraps
    // to 8, shown as "9".
    bar->previousPage(true);
    EXPECT_EQ(bar->currentPage, 8);
    EXPECT_EQ(bar->pageNumberLabel->text, L"9");
    bar->nextPage(true);
    EXPECT_EQ(bar->currentPage, 0);
    EXPECT_EQ(bar->pageNumberLabel->text, L"1");
    bar->selectPrevious();
    EXPECT_EQ(bar->selectedSlot, 8);
    bar->selectNext();
    EXPECT_EQ(bar->selectedSlot, 0);
    // The selected slot is darkened to 0.6 and the others are back at 1.0, so the wrap must also
    // have restored slot 8.
    EXPECT_FLOAT_EQ(bar->slots[0]->slotColor[0], 0.6f);
    EXPECT_FLOAT_EQ(bar->slots[8]->slotColor[0], 1.0f);

    manager->Render();
    EXPECT_EQ(bar->hintLabel->text, L"Open Inventory to Add Items");
    bar->addItem(host.createItem(L"Stone"));
    // Selection moves to slot 1 before the second stone is added. That stone lands in slot 1, but
    // the selection jumps back to slot 0, the first one holding a Stone.
    bar->selectNext();
    bar->addItem(host.createItem(L"Stone"));
    EXPECT_EQ(bar->selectedSlot, 0) << "the earlier slot of that name is selected";
    EXPECT_NE(bar->slots[1]->item, nullptr);
    manager->Render();
    EXPECT_EQ(bar->hintLabel->text, L"") << "devMode off";

    // A full bar replaces (and deletes) the selected slot's item.
    for (int i = 0; i < 7; ++i)
        bar->addItem(host.createItem(L"Chair"));
    // The stones hold slots 0 and 1, so seven chairs fill slots 2 to 8 and the page of nine is
    // full.
    EXPECT_EQ(bar->selectedSlot, 2) << "the first chair's slot";
    bar->selectNext();
    // Remembered before the add, since the slot will hold the pick afterwards.
    IInventoryItem* replaced = bar->slots[3]->item;
    IInventoryItem* pick = host.createItem(L"Pick");
    bar->addItem(pick);
    EXPECT_EQ(bar->slots[3]->item, pick);
    EXPECT_EQ(bar->selectedSlot, 3);
    EXPECT_EQ(host.deleted.count(replaced), 1u);

    // Turning the page must put the items away and bring the same objects back, not delete them.
    bar->nextPage(true);
    EXPECT_EQ(bar->slots[0]->item, nullptr);
    bar->previousPage(true);
    EXPECT_EQ(bar->slots[3]->item, pick);
    EXPECT_EQ(host.held, L"Pick") << "the hand follows the selected slot";
    bar->clear();
    // Two stones, seven chairs and the pick make 10. The replaced chair was deleted earlier, so
    // clear() accounts for the other nine.
    EXPECT_EQ(host.deleted.size(), 10u);
    EXPECT_EQ(bar->selectedSlot, 0);
    EXPECT_FLOAT_EQ(bar->slots[0]->slotColor[0], 1.0f) << "nothing highlighted until asked";
    bar->highlightSelected();
    EXPECT_FLOAT_EQ(bar->slots[0]->slotColor[0], 0.6f);
}

TEST_F(HudTest, ToolsShrinkWithTheirDistanceFromTheCurrentOne) {
    auto* bar = add<UIToolBar>(990, 900, 0, 0);
    bar->setTool(3);
    // Each step away from the current tool takes 3.2 off 64: tool 0 is three steps from tool 3,
    // giving 64 - 9.6 = 54.4, and tool 5 is two steps away, giving 57.6.
    const float sizes[6] = {54.4f, 57.6f, 60.8f, 64.0f, 60.8f, 57.6f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(bar->normalPictures[i]->controller.size[0], sizes[i], 1e-4) << i;
        // Position plus size is 64 for every tool, for example 9.6 + 54.4, which keeps the
        // shrunken pictures on a common edge.
        EXPECT_NEAR(bar->selectedPictures[i]->controller.position[1], 64.0f - sizes[i], 1e-4);
        EXPECT_EQ(bar->selectedPictures[i]->hidden, i != 3);
    }
}

TEST_F(HudTest, TheCreativeGridScrollsAndSearches) {
    for (int i = 0; i < 50; ++i) {
        // Only item 20 gets a different name, so the search below has exactly one match.
        const std::wstring name = (i == 20 ? L"Red Brick" : L"Block ") + std::to_wstring(i);
        host.types[name] = IInventoryItem::ePlaceableMaterial;
        host.creative.push_back(name);
    }
    config.devMode = true;
    auto* inv = add<UICreativeModeInv>(0, 0, 1920, 1080, host, nullptr);
    EXPECT_EQ(inv->allItems.size(), 50u);
    // The grid shows 7 rows of 7. Fifty items need 50 / 7 rounded up, which is 8 rows, with a
    // single item in the last.
    EXPECT_EQ(inv->rowCount, 8);
    EXPECT_EQ(inv->slots[48]->item, inv->allItems[48]);
    inv->scrollSlider->setValue(1.0f);
    frameAt(5, 5);
    // At the slider's end one row of the 8 is scrolled away, so the first item shown is 7. Slot 42
    // then shows item 42 + 7 = 49, the last one, and slot 43 onward has nothing to show.
    EXPECT_EQ(inv->firstShown, 7);
    EXPECT_EQ(inv->slots[0]->item, inv->allItems[7]);
    EXPECT_EQ(inv->slots[42]->item, inv->allItems[49]);
    EXPECT_EQ(inv->slots[43]->item, nullptr);

    // The keys are sent to the manager, not to the box, so the box needs the focus to receive
    // them.
    inv->searchBox->setFocus(true);
    for (int key : {int('B'), int('R'), int('I')})
        manager->handleMessage(WM_KEYDOWN, static_cast<WPARAM>(key));
    EXPECT_EQ(inv->searchBox->getText(), L"bri");
    ASSERT_EQ(inv->filteredItems.size(), 1u) << "any mix of cases, in the middle of a word";
    EXPECT_EQ(inv->filteredItems[0]->itemName(), L"Red Brick20");
    inv->searchBox->setText(L"");
    // Called by hand, so the check does not depend on whether setText reports the change itself.
    inv->onSearchChanged();
    EXPECT_EQ(inv->filteredItems.size(), 50u);

    inv->onSlotClicked(inv->slots[0]);
    ASSERT_NE(manager->heldItem, nullptr);
    EXPECT_NE(manager->heldItem, inv->slots[0]->item) << "a new instance";
    // Kept because the background click clears the manager's pointer, and the deletion is looked
    // up by address.
    IInventoryItem* held = manager->heldItem;
    inv->onBackgroundClicked(true);
    EXPECT_EQ(manager->heldItem, nullptr);
    EXPECT_EQ(host.deleted.count(held), 1u);
}

// The boundary case: 49 items fill the 7 by 7 grid exactly. The row count must not round up to 8,
// or the slider's end would scroll to an empty last row.
TEST_F(HudTest, FortyNineItemsDoNotScroll) {
    for (int i = 0; i < 49; ++i) {
        host.types[L"B" + std::to_wstring(i)] = IInventoryItem::ePlaceable;
        host.creative.push_back(L"B" + std::to_wstring(i));
    }
    auto* inv = add<UICreativeModeInv>(0, 0, 1920, 1080, host, nullptr);
    EXPECT_EQ(inv->rowCount, 7);
    inv->scrollSlider->setValue(1.0f);
    frameAt(5, 5);
    EXPECT_EQ(inv->firstShown, 0);
    EXPECT_EQ(inv->slots[48]->item, inv->allItems[48]);
}

TEST_F(HudTest, BackpackMovesNeverLeaveTwoCellsOnOneObject) {
    auto* pack = add<UIBackpack>(0, 0, 1920, 1080, host);
    IInventoryItem* stick = host.createItem(L"Stick");
    pack->addItem(stick);
    host.addToInventory(stick);
    // A crafting ingredient stays shown while held; dropping it elsewhere moves it.
    pack->onSlotClicked(pack->cells[0]);
    EXPECT_EQ(manager->heldItem, stick);
    pack->onSlotClicked(pack->cells[5]);
    EXPECT_EQ(pack->cells[5]->item, stick);
    // Were the old cell not emptied, the stick would sit in two cells and clear() would delete it
    // twice, which the host reports as a failure.
    EXPECT_EQ(pack->cells[0]->item, nullptr);
    EXPECT_EQ(manager->heldItem, nullptr);
    EXPECT_EQ(pack->countItems(L"Stick"), 1);

    IInventoryItem* pick = host.createItem(L"Pick");
    // Lands in cell 0, which the stick's move has just freed.
    pack->addItem(pick);
    host.addToInventory(pick);
    pack->onSlotClicked(pack->cells[0]);
    EXPECT_EQ(manager->heldItem, pick);
    EXPECT_EQ(pack->cells[0]->item, nullptr) << "an equipable leaves its cell";
    EXPECT_EQ(host.inventory.count(pick), 0u);
    pack->onSlotClicked(pack->cells[5]);  // swap with the stick
    EXPECT_EQ(pack->cells[5]->item, pick);
    EXPECT_EQ(manager->heldItem, stick);
    // Puts the stick down again, so both items are in cells when clear() runs and the count of 2
    // covers them.
    pack->onSlotClicked(pack->cells[9]);
    pack->clear();
    EXPECT_EQ(host.deleted.size(), 2u) << "each object deleted once (ASan checks the rest)";
}

TEST_F(HudTest, ShiftClicksDropAndTheHandCycles) {
    auto* pack = add<UIBackpack>(0, 0, 1920, 1080, host);
    auto* hand = add<UIHandSlot>(1210, 1041, 140, 128, host);
    // The two are linked both ways: equipNext() fills the hand from the pack, and a right click on
    // the hand gives its item back to the pack.
    pack->handSlot = hand;
    hand->backpack = pack;
    IInventoryItem* stone = host.createItem(L"Stone");
    pack->addItem(stone);
    host.shift = true;
    pack->onSlotClicked(pack->cells[0]);
    EXPECT_EQ(pack->cells[0]->item, stone) << "a material is not dropped";
    IInventoryItem* pick = host.createItem(L"Pick");
    // The stone is still in cell 0, so the pick goes to cell 1.
    pack->addItem(pick);
    pack->onSlotClicked(pack->cells[1]);
    ASSERT_EQ(host.drops.size(), 1u);
    EXPECT_EQ(host.drops[0], std::make_pair(std::wstring(L"Pick"), 80.0f));
    EXPECT_EQ(pack->cells[1]->item, nullptr);
    host.shift = false;

    // From (3, 3) the walk looks at (0, 0) first; with no equipable nothing changes.
    pack->equipRow = pack->equipColumn = 3;
    // The pick was dropped, so the pack holds only a stone. The walk finds nothing to equip and
    // must leave row and column at (3, 3).
    pack->equipNext();
    EXPECT_EQ(pack->equipRow, 3);
    EXPECT_EQ(pack->equipColumn, 3);
    EXPECT_EQ(hand->item(), nullptr);
    IInventoryItem* axe = host.createItem(L"Pick");
    // Cells are numbered row by row, four to a row: 1 * 4 + 2 = 6.
    pack->cells[6]->setItem(axe);  // row 1, column 2
    pack->equipNext();
    EXPECT_EQ(hand->item(), axe);
    EXPECT_EQ(pack->equipRow, 1);
    EXPECT_EQ(pack->equipColumn, 2);
    EXPECT_EQ(pack->cells[6]->item, nullptr);
    EXPECT_TRUE(hand->emptyHandPicture->hidden);

    // The hand's item goes back into the pack on a right click, unless it is full.
    for (int i = 0; i < UIBackpack::kCells; ++i)
        if (!pack->cells[i]->item)
            pack->cells[i]->setItem(host.createItem(L"Stone"));
    hand->onSlotRightClicked(hand->handItemSlot);
    EXPECT_EQ(hand->item(), axe) << "a full pack takes nothing";
    // Frees the one cell that the returned item can go to.
    pack->cells[15]->empty();
    hand->onSlotRightClicked(hand->handItemSlot);
    EXPECT_EQ(hand->item(), nullptr);
    EXPECT_EQ(pack->cells[15]->item, axe);
}

TEST_F(HudTest, ClicksOutsideThePackCloseItUnlessAMaterialIsHeld) {
    auto* pack = add<UIBackpack>(0, 0, 1920, 1080, host);
    // The click handler gets only the pressed flag and no position, so a frame with the mouse at
    // (5, 5) is run first.
    frameAt(5, 5);
    pack->onBackgroundClicked(true);
    EXPECT_EQ(host.toggles, 1);
    IInventoryItem* stone = host.createItem(L"Stone");
    manager->setHeldItem(stone);
    pack->onBackgroundClicked(true);
    EXPECT_EQ(host.toggles, 1);
    EXPECT_EQ(manager->heldItem, stone);
    pack->close();
    // Cell 0 is the first free one, as the pack was empty.
    EXPECT_EQ(pack->cells[0]->item, stone) << "a held material goes back into the pack, not lost";
    EXPECT_EQ(manager->heldItem, nullptr);
}

// A left click on the hand or on a hot-bar slot trades with the cursor: what
// it holds goes in and the slot's item comes out; with nothing held the
// slot's item is taken up and the slot left empty. The bar trades only
// while the inventory is open.
TEST_F(HudTest, LeftClicksOnTheHandAndTheHotBarTradeWithTheCursor) {
    auto* hand = add<UIHandSlot>(100, 100, 100, 100, host);
    IInventoryItem* pick = host.createItem(L"Pick");
    manager->setHeldItem(pick);
    hand->onSlotClicked(hand->handItemSlot);
    EXPECT_EQ(hand->item(), pick);
    EXPECT_EQ(manager->heldItem, nullptr);
    EXPECT_TRUE(hand->emptyHandPicture->hidden);
    EXPECT_FALSE(hand->fullHandPicture->hidden);
    // Set by hand so that the check below sees it being cleared, rather than finding it empty from
    // the start.
    host.held = L"Pick";
    hand->onSlotClicked(hand->handItemSlot);
    EXPECT_EQ(manager->heldItem, pick);
    EXPECT_EQ(hand->item(), nullptr);
    EXPECT_TRUE(host.held.empty()) << "the player's hand is emptied too";
    EXPECT_FALSE(hand->emptyHandPicture->hidden);
    // One refresh for each of the two clicks, putting in as well as taking out.
    EXPECT_EQ(host.refreshes, 2);
    manager->setHeldItem(nullptr);

    auto* bar = add<UIHotBar>(960, 1018, 0, 0, host);
    IInventoryItem* chair = host.createItem(L"Chair");
    IInventoryItem* stone = host.createItem(L"Stone");
    bar->slots[1]->setItem(pick);
    // Slot 1 was filled directly, so the page is stored to match it. The loop compares the page
    // with the slot after each click.
    bar->storePage();
    // The rows run in order and build on each other: the second leaves the chair in slot 0 for the
    // third to take up, and the fourth swaps with the pick placed in slot 1 above.
    struct Click {
        bool open;
        IInventoryItem* held;
        int slot;
        IInventoryItem *slotAfter, *heldAfter;
    } clicks[] = {
        {false, chair, 0, nullptr, chair},   // closed: nothing moves
        {true, chair, 0, chair, nullptr},    // put down in an empty slot
        {true, nullptr, 0, nullptr, chair},  // taken up, the slot emptied
        {true, stone, 1, stone, pick},       // swapped
    };
    for (const Click& c : clicks) {
        host.open = c.open;
        manager->setHeldItem(c.held);
        bar->onSlotClicked(bar->slots[c.slot]);
        EXPECT_EQ(bar->slots[c.slot]->item, c.slotAfter) << c.slot;
        EXPECT_EQ(manager->heldItem, c.heldAfter) << c.slot;
        EXPECT_EQ(bar->pages[0][c.slot], c.slotAfter) << "the page keeps what the bar shows";
    }
    manager->setHeldItem(nullptr);
}
