/*
 * Builds the play screen's widgets once and afterwards only shows, hides and feeds them. build
 * hands them to the UI manager and keeps plain pointers, which stay null until then, so the other
 * methods test a pointer or isBuilt before they touch a widget. The stored game mode and HUD flag
 * link the calls: closing the console restores the widgets from the mode, and the status bars obey
 * the flag. The later part turns the local and remote players into scoreboard rows, draws them,
 * and passes hand, backpack and hot bar requests on to their widgets.
 */
#include "app/states/PlayingHud.h"
#include "gameplay/Player.h"
#include "app/session/RemotePlayers.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlayingActions.h"
#include "gameplay/Character.h"
#include "gameplay/GameObject.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIBackpack.h"
#include "ui/UIChatWindow.h"
#include "ui/UIContainer.h"
#include "ui/UIConsole.h"
#include "ui/UICreativeModeInv.h"
#include "ui/UIHandSlot.h"
#include "ui/UIHotBar.h"
#include "ui/UIItemListBox.h"
#include "ui/UIManager.h"
#include "ui/UIProgressBar.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include "ui/UIToolBar.h"
#include <algorithm>
#include <string>

namespace {

// Returns the widget under its own type, so build can store it in a typed member in the same
// statement that registers it.
template <class W>
W* add(UIManager& ui, W* widget, float x, float y, float w, float h, bool centred, bool stretched, bool shown) {
    widget->centered = centred;
    widget->stretched = stretched;
    widget->Initialize(x, y, w, h);
    ui.addUIObject(widget);
    if (!shown)
        widget->hide();
    return widget;
}

// Makes the text only; the caller still has to place it and register it through add.
UIStaticText* text(const wchar_t* font, int size, const std::wstring& shown) {
    auto* t = new UIStaticText();
    t->setFont(font, size);
    t->setText(shown);
    return t;
}

// Accepts null, so callers can use it before the widgets exist.
void showIf(UIObject* widget, bool shown) {
    if (!widget)
        return;
    if (shown)
        widget->show();
    else
        widget->hide();
}

}  // namespace

PlayingHud::PlayingHud(IInventoryHost& inventory) : inventory(inventory) {}

// Reads the ui member, so build must have set it. The leaves sprite is larger than the bar, 665 by
// 96 against 612 by 49, and therefore starts at negative offsets to stick out around it.
UIProgressBar* PlayingHud::makeLoadingStyleBar(float x, float y) {
    auto* bar = add(*ui, new UIProgressBar(), x, y, 612.0f, 49.0f, true, true, true);
    bar->setTexture("UI/textures/loading_Bar.tga");
    auto* leaves = new UISprite();
    leaves->Initialize(-31.0f, -21.0f, 665.0f, 96.0f);
    leaves->setTexture("UI/textures/loading_Bar_leaves.tga");
    bar->addChild(leaves);
    bar->overlay = leaves;
    return bar;
}

// Starts hidden; setGameMode or updateStatusBars shows it. The three bars are placed 15 apart and
// are 13 high, which leaves a gap of 2 between neighbours.
UIProgressBar* PlayingHud::makeStatusBar(float y, const char* texture) {
    auto* bar = add(*ui, new UIProgressBar(), 960.0f, y, 153.0f, 13.0f, true, true, false);
    bar->setTexture(texture);
    bar->showPercent = false;
    return bar;
}

void PlayingHud::build(UIManager& manager, IChatCommands* commands, std::function<void(bool)> toggleConsole) {
    // Set before anything else, because the two bar makers add their widgets through this member
    // and not through the parameter.
    ui = &manager;
    centreText = add(manager, text(L"FreeSans", 30, L""), 960.0f, 350.0f, 0.0f, 0.0f, false, false, true);
    centreText->centeredText = true;

    crosshair = add(manager, new UISprite(), 960.0f, 540.0f, 60.0f, 60.0f, true, true, false);
    crosshair->setTexture("UI/textures/dot_compressed.tga");

    debugTextBox = add(manager, new UIAlphaBox(), 0.0f, 0.0f, 1920.0f, 110.0f, false, false, false);
    debugTextBox->opacityFactor = 0.55f;

    // A red sheet over the window, hidden and at opacity 0 until flashDamageOverlay raises it.
    damageOverlay = add(manager, new UIAlphaBox(), 0.0f, 0.0f, 1920.0f, 1080.0f, false, true, false);
    damageOverlay->color[0] = 1.0f;
    damageOverlay->opacityFactor = 1.0f;
    damageOverlay->opacity() = 0.0f;
    damageOverlay->fillWindow = true;

    deathText = text(L"VorrickChat", 36, L"You have been killed!");
    deathText->centeredText = true;
    add(manager, deathText, 960.0f, 540.0f, 0.0f, 0.0f, false, false, false);
    statusText = text(L"VorrickChat", 36, L"!BUG! SHOULD NEVER SEE ME");
    statusText->centeredText = true;
    add(manager, statusText, 960.0f, 590.0f, 0.0f, 0.0f, false, false, false);

    versionLabel = add(manager, text(L"FreeSans", 14, std::wstring(L"Vorrick Alpha v") + kVersion), 5.0f, 0.0f, 0.0f,
                       0.0f, false, false, true);
    versionLabel->opacity() = 0.2f;
    versionLabel->setText(versionLabel->text);

    scoreboardBox = add(manager, new UIAlphaBox(), 660.0f, 200.0f, 600.0f, 600.0f, false, false, false);
    scoreboardBox->opacityFactor = 0.55f;

    loadingBar = makeLoadingStyleBar(960.0f, 540.0f);
    loadingBar->showPercent = false;
    // Fades from 0 to 1 over half a second, the same fade showWorldLoading starts for later
    // worlds.
    loadingBar->controller.startFade(0.0f, 1.0f, 0.5f, 0.0f);
    craftingBar = makeLoadingStyleBar(960.0f, 920.0f);
    craftingBar->showPercent = false;
    craftingBar->hide();

    // The hot bar comes before the creative grid, which takes its pointer. From here on isBuilt
    // answers true although the backpack, console, chat window and status bars are still null, so
    // nothing called before the end of build may rely on it.
    hotBar = add(manager, new UIHotBar(inventory), 960.0f, 1018.0f, 0.0f, 0.0f, true, true, false);
    handSlot = add(manager, new UIHandSlot(inventory), 1210.0f, 1041.0f, 140.0f, 128.0f, true, true, false);
    toolBar = add(manager, new UIToolBar(), 990.0f, 900.0f, 0.0f, 0.0f, false, true, false);
    creativeInventory =
        add(manager, new UICreativeModeInv(inventory, hotBar), 0.0f, 0.0f, 1920.0f, 1080.0f, false, false, false);
    backpack = add(manager, new UIBackpack(inventory), 0.0f, 0.0f, 1920.0f, 1080.0f, false, false, false);
    // The hand slot and the backpack need each other, so they are linked once both exist.
    backpack->handSlot = handSlot;
    handSlot->backpack = backpack;

    console = new UIConsole();
    console->commands = commands;
    console->toggle = std::move(toggleConsole);
    add(manager, console, 0.0f, 0.0f, 1920.0f, 1080.0f, false, false, false);
    chatWindow = new UIChatWindow();
    chatWindow->commands = commands;
    add(manager, chatWindow, 0.0f, 800.0f, 500.0f, 280.0f, false, false, false);

    healthBar = makeStatusBar(1035.0f, "UI/textures/health_Bar.tga");
    staminaBar = makeStatusBar(1050.0f, "UI/textures/stamina_Bar.tga");
    energyBar = makeStatusBar(1065.0f, "UI/textures/energy_bar.tga");
    // Built last, so that the panel comes after the other widgets in the drawing order.
    postProcessing.build(manager);
}

// Does nothing before build. The new grid starts hidden, even if the old one was open.
void PlayingHud::replaceCreativeInventory() {
    if (!ui || !creativeInventory || !ui->getRoot())
        return;
    // A reference to the live list, so it shows both the removal and the appended grid below.
    std::vector<UIObject*>& order = ui->getRoot()->children;
    const auto at = std::find(order.begin(), order.end(), creativeInventory);
    // Kept as a number because changing the vector invalidates iterators. With children A, B, old,
    // D the index is 2; after the swap the list is A, B, D, new, and the rotate makes it A, B,
    // new, D. If the old grid was not in the list, the index equals the old size and the new one
    // stays last.
    const auto index = at - order.begin();
    ui->removeUIObject(creativeInventory);
    creativeInventory =
        add(*ui, new UICreativeModeInv(inventory, hotBar), 0.0f, 0.0f, 1920.0f, 1080.0f, false, false, false);
    // Back to its place in the drawing order.
    if (index >= 0 && size_t(index) < order.size() - 1)
        std::rotate(order.begin() + index, order.end() - 1, order.end());
}

// ---------------------------------------------------------------- states

void PlayingHud::setGameMode(int mode) {
    // Stored even before build, since showConsole reads it to restore the widgets when the console
    // closes.
    gameMode = mode;
    if (!isBuilt())
        return;
    // Mode 0 is creative; any other value gets the survival widgets.
    const bool creative = mode == 0;
    showIf(handSlot, !creative);
    showIf(hotBar, creative);
    showIf(toolBar, creative);
    // Creative mode does not hide the bars here; updateStatusBars does that when it is told
    // survival is off.
    if (!creative)
        for (UIProgressBar* bar : {healthBar, staminaBar, energyBar})
            bar->show();
}

void PlayingHud::showWorldLoading() {
    if (!isBuilt())
        return;
    // The console, chat window and inventories are not in this list and keep their state.
    for (UIObject* w :
         {static_cast<UIObject*>(crosshair), static_cast<UIObject*>(hotBar), static_cast<UIObject*>(handSlot),
          static_cast<UIObject*>(toolBar), static_cast<UIObject*>(healthBar), static_cast<UIObject*>(staminaBar),
          static_cast<UIObject*>(energyBar), static_cast<UIObject*>(craftingBar)})
        w->hide();
    // Emptied before it is shown, so the fraction reached by an earlier load does not appear.
    loadingBar->setValue(0.0f);
    loadingBar->show();
    loadingBar->controller.startFade(0.0f, 1.0f, 0.5f, 0.0f);
}

// Unlike showWorldLoading it starts no fade, so it can be called repeatedly as progress comes in.
void PlayingHud::showLoading(double progress) {
    if (!isBuilt())
        return;
    crosshair->hide();
    loadingBar->show();
    // Progress outside 0 to 1 is cut to the nearest end: 1.2 fills the bar and -0.1 empties it.
    loadingBar->setValue(static_cast<float>(std::clamp(progress, 0.0, 1.0)));
}

// Ends what showWorldLoading began; the mode given here is also the one a closing console
// restores.
void PlayingHud::showWorldEntered(int mode) {
    if (!isBuilt())
        return;
    loadingBar->hide();
    crosshair->show();
    setGameMode(mode);
}

void PlayingHud::updateStatusBars(bool survival, const Character* player) {
    if (!isBuilt())
        return;
    // The null test stands before isWisp, so a missing player just hides the bars. The HUD flag is
    // included because this call would otherwise show them again while the HUD is off.
    const bool shown = survival && player && !player->isWisp && hudShown;
    UIProgressBar* bars[3] = {healthBar, staminaBar, energyBar};
    for (UIProgressBar* bar : bars)
        showIf(bar, shown);
    if (!shown)
        return;
    // A maximum of 0 gives an empty bar instead of a division by zero; 50 of 200 gives 0.25.
    auto fraction = [](float value, float maximum) { return maximum > 0.0f ? value / maximum : 0.0f; };
    healthBar->setValue(fraction(player->health, player->maxHealth));
    staminaBar->setValue(fraction(player->stamina, player->maxStamina));
    energyBar->setValue(fraction(player->energy, player->maxEnergy));
}

void PlayingHud::showCrafting(bool shown, float fraction) {
    if (!craftingBar)
        return;
    if (!shown) {
        // The bar is left full, not at its last fraction; the next call with shown true writes its
        // own value.
        craftingBar->setValue(1.0f);
        craftingBar->hide();
        return;
    }
    craftingBar->show();
    craftingBar->setValue(std::clamp(fraction, 0.0f, 1.0f));
    craftingBar->setText(L"");
}

// The strength is assigned, not added: a hit of 0.5 during a flash of 0.3 starts at 0.5, not 0.8.
void PlayingHud::flashDamageOverlay(float strength, float seconds) {
    if (!damageOverlay)
        return;
    damageOverlay->show();
    damageOverlay->opacity() = strength;
    // The callback captures the widget itself and not the HUD. It is set before the fade starts,
    // so it is in place however short the fade is.
    UIAlphaBox* overlay = damageOverlay;
    damageOverlay->controller.setFadeCallback([overlay] { overlay->hide(); });
    damageOverlay->controller.startFade(strength, 0.0f, seconds, 0.0f);
}

// Visibility follows the alpha: 0 or less hides the text, while 0.4 shows it at opacity 0.4. The
// value is not clamped, so callers keep it within 0 to 1.
void PlayingHud::setTextAlpha(UIStaticText* text, double alpha) {
    if (!text)
        return;
    showIf(text, alpha > 0.0);
    text->opacity() = static_cast<float>(alpha);
}

void PlayingHud::setDeathTextAlpha(double alpha) {
    setTextAlpha(deathText, alpha);
}

// Changes the words only; whether they can be seen is up to setCentreTextAlpha.
void PlayingHud::setCentreText(const std::wstring& shown) {
    if (centreText)
        centreText->setText(shown);
}

void PlayingHud::setCentreTextAlpha(double alpha) {
    setTextAlpha(centreText, alpha);
}

// build fills this line with a placeholder, so set the text before setStatusTextAlpha makes it
// visible.
void PlayingHud::setStatusText(const std::wstring& shown) {
    if (statusText)
        statusText->setText(shown);
}

void PlayingHud::setStatusTextAlpha(double alpha) {
    setTextAlpha(statusText, alpha);
}

// The line goes to both the chat window and the console, so each keeps it whichever one is open.
void PlayingHud::addChatLine(const std::wstring& line) {
    if (chatWindow)
        chatWindow->addMessage(line);
    if (console)
        console->addLine(line);
}

void PlayingHud::setTool(int tool) {
    if (toolBar)
        toolBar->setTool(tool);
}

void PlayingHud::showConsole(bool open) {
    if (!isBuilt())
        return;
    if (open) {
        crosshair->hide();
        hotBar->hide();
        toolBar->hide();
        handSlot->hide();
        console->open();
    } else {
        crosshair->show();
        // Brings back the item widgets that fit the stored mode instead of all those hidden on
        // opening. In survival it also shows the three bars, which the next updateStatusBars
        // judges afresh.
        setGameMode(gameMode);
        console->close();
    }
}

void PlayingHud::setHudShown(bool shown) {
    // Remembered apart from the root's own hidden state, because updateStatusBars needs it as
    // well.
    hudShown = shown;
    if (ui && ui->getRoot())
        showIf(ui->getRoot(), shown);
}

void PlayingHud::setScoreboardShown(bool shown) {
    showIf(scoreboardBox, shown);
}

void PlayingHud::setDebugTextShown(bool shown) {
    showIf(debugTextBox, shown);
}

bool PlayingHud::windowAt(float x, float y) const {
    // With the root hidden none of the windows is on screen, though their own hidden flags may
    // still say shown, so the root is tested first.
    if (!isBuilt() || (ui && ui->getRoot() && ui->getRoot()->hidden))
        return false;
    const UIObject* windows[] = {postProcessing.list, creativeInventory, backpack, console, chatWindow};
    for (const UIObject* w : windows) {
        if (!w || w->hidden)
            continue;
        float at[2], size[2];
        w->getAbsolutePosition(at);
        w->getPixelSize(size);
        // The left and top edges belong to the window, the right and bottom ones do not: a window
        // at 100 that is 50 wide takes x from 100 up to, but not including, 150.
        if (x >= at[0] && x < at[0] + size[0] && y >= at[1] && y < at[1] + size[1])
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- player list

std::wstring PlayingHud::statusOf(int32_t flags, bool spectating, float health, bool wisp) {
    // Tested before health, so a spectator with no health left is still listed as spectating. The
    // flags must equal 32 as a whole.
    if (flags == 32 || spectating)
        return L"Spectating";
    if (health <= 0.0f || wisp)
        return L"Dead";
    return L"Alive";
}

// Expects exactly the words statusOf returns; any other text gets the light green of the living.
// The caller's array must hold four floats.
void PlayingHud::statusColor(const std::wstring& status, float out[4]) {
    const float spectating[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float dead[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float alive[4] = {0.5647059f, 0.9333334f, 0.5647059f, 1.0f};
    const float* c = status == L"Spectating" ? spectating : status == L"Dead" ? dead : alive;
    std::copy(c, c + 4, out);
}

// Does not look at whether the box is hidden, so the caller decides when the list is drawn.
void PlayingHud::drawPlayerList(UIRenderer& renderer, const std::vector<PlayerRow>& rows) const {
    if (!scoreboardBox)
        return;
    float origin[2];
    scoreboardBox->getAbsolutePosition(origin);
    const float x = origin[0], y = origin[1];
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    renderer.selectFont(L"FreeSans", 13);
    renderer.drawText(x + 10.0f, y + 10.0f, L"PLAYERS", white, 1.0f, false);
    renderer.drawText(x + 260.0f, y + 10.0f, L"STATUS", white, 1.0f, false);
    renderer.drawText(x + 400.0f, y + 10.0f, L"KILLS", white, 1.0f, false);
    // The selected font stays in force in the renderer, so the smaller size is chosen once for all
    // the rows.
    renderer.selectFont(L"FreeSans", 12);
    // The local row first, then one per remote player 18 apart.
    float rowY = y + 50.0f;
    for (size_t i = 0; i < rows.size(); ++i) {
        const PlayerRow& row = rows[i];
        float colour[4];
        statusColor(row.status, colour);
        renderer.drawText(x + 10.0f, rowY, row.name, white, 1.0f, false);
        renderer.drawText(x + 260.0f, rowY, row.status, colour, 1.0f, false);
        renderer.drawText(x + 415.0f, rowY, std::to_wstring(row.kills), white, 1.0f, false);
        // With the box's top at 200 the rows fall at 250, 268 and 286.
        rowY = i == 0 ? y + 68.0f : rowY + 18.0f;
    }
}

// ---------------------------------------------------------------- IPlayerHud

bool PlayingHud::handSlotHasItem() const {
    return handSlot && handSlot->item() != nullptr;
}

void PlayingHud::setHandItem(GameObject* item) {
    if (handSlot)
        handSlot->setItem(item);
}

// Also false when there is no backpack yet, so the item counts as stored only on true.
bool PlayingHud::addToBackpack(GameObject* item) {
    return backpack && backpack->addItem(item);
}

void PlayingHud::clearHandSlot() {
    if (handSlot)
        handSlot->clear(false);
}

void PlayingHud::deleteHandItem() {
    if (handSlot)
        handSlot->deleteItem();
}

void PlayingHud::refreshHandIcon() {
    // Setting the same item again makes the slot take its icon anew; an empty slot is left alone.
    if (handSlot && handSlot->item())
        handSlot->setItem(handSlot->item());
}

// The next setGameMode brings back those that belong to the mode.
void PlayingHud::hideItemWidgets() {
    for (UIObject* w :
         {static_cast<UIObject*>(handSlot), static_cast<UIObject*>(hotBar), static_cast<UIObject*>(toolBar)})
        if (w)
            w->hide();
}

void PlayingHud::closeBackpack() {
    // An already hidden backpack is skipped, so its closing steps do not run twice.
    if (backpack && !backpack->hidden)
        backpack->close();
}

void PlayingHud::clearBackpack() {
    if (backpack)
        backpack->clear();
}

void PlayingHud::setHotbarSelected(GameObject* item) {
    if (!hotBar)
        return;
    // The page table is changed only if the selected slot is filled; showPage then displays the
    // page from the table, so the change becomes visible.
    if (hotBar->slots[hotBar->selectedSlot])
        hotBar->pages[hotBar->currentPage][hotBar->selectedSlot] = item;
    hotBar->showPage(hotBar->currentPage);
}

// ---- action rows

void PlayingHud::showPlayersRow(PlayingActionScope& s, bool pressed) {
    s.seat.setScoreboardShown(pressed);
}

void PlayingHud::toggleUIRow(PlayingActionScope& s, bool) {
    s.seat.toggleUI();
}

void PlayingHud::chatRow(PlayingActionScope& s, bool) {
    // Null before build, in which case the key does nothing.
    if (UIChatWindow* chat = s.hud.chatWindow) {
        chat->show();
        chat->open();
    }
}

void PlayingHud::nextHotbarPageRow(PlayingActionScope& s, bool) {
    if (s.hud.isBuilt())
        s.hud.hotBar->nextPage(true);
}

void PlayingHud::previousHotbarPageRow(PlayingActionScope& s, bool) {
    if (s.hud.isBuilt())
        s.hud.hotBar->previousPage(true);
}

std::vector<PlayingHud::PlayerRow> PlayingHud::rowsOf(const Player* player, const std::wstring& ownName,
                                                      bool spectating, int32_t kills, const RemotePlayers& others) {
    std::vector<PlayerRow> rows;
    // Without a body the row is given flags 0 and health 1, so it reads Alive unless the player is
    // spectating.
    if (player)
        rows.push_back(
            {player->displayName, statusOf(player->getFlags(), spectating, player->health, player->isWisp), kills});
    else
        rows.push_back({ownName, statusOf(0, spectating, 1.0f, false), kills});
    // Entries without a character are skipped. Remote health is not consulted: a fixed 1 is
    // passed, so only the wisp state can make a remote player Dead.
    for (const auto& [id, entry] : others.entries())
        if (const IRemoteCharacter* other = entry.character.get())
            rows.push_back(
                {other->getDisplayName(), statusOf(other->getFlags(), false, 1.0f, other->isWisp()), entry.kills});
    return rows;
}
