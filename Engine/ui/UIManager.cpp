/*
 * Each frame this works out which widgets the mouse leaves or hovers, then draws the widget tree,
 * the drag icon and the tool tip. Initialize has to make the root first: until then added widgets
 * are ignored and Process returns early. The mouse passes compare window pixels, and the leave
 * pass covers the whole tree before the hover pass starts. Render builds its projection from the
 * size last given to setScale. Copies share the original's tree, and only the original frees it.
 */
#include "ui/UIManager.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "core/KeyTable.h"
#include "ui/IInventoryItem.h"
#include "ui/UIContainer.h"
#include "ui/UIToolTip.h"
#include <algorithm>

UIManager::UIManager(UIRenderer& renderer) : renderer(&renderer) {
    dragIcon.hidden = true;
}

// Clearing owner is what keeps the shared root and tool tip from being deleted twice. onTop is not
// copied, so a copy raises no widget until keepOnTop is called on it.
UIManager::UIManager(const UIManager& other)
    : System(other),
      D3DObject(other),
      modal(other.modal),
      uiScale(other.uiScale),
      uiScaleX(other.uiScaleX),
      uiScaleY(other.uiScaleY),
      windowWidth(other.windowWidth),
      windowHeight(other.windowHeight),
      root(other.root),
      dragIcon(other.dragIcon),
      heldItem(other.heldItem),
      toolTip(other.toolTip),
      barThickness(other.barThickness),
      barHeight(other.barHeight),
      renderer(other.renderer),
      owner(false) {
    std::copy(other.mousePosition, other.mousePosition + 2, mousePosition);
    std::copy(other.projection, other.projection + 16, projection);
    std::copy(other.fullDurabilityColor, other.fullDurabilityColor + 3, fullDurabilityColor);
    std::copy(other.lowDurabilityColor, other.lowDurabilityColor + 3, lowDurabilityColor);
    std::copy(other.durabilityBackgroundColor, other.durabilityBackgroundColor + 3, durabilityBackgroundColor);
}

// Deferred deletes are flushed while the tree still exists, then children go before their parent.
// A copy skips all of this and just drops its pointers.
UIManager::~UIManager() {
    EngineGlobals* g = EngineGlobals::getInstance();
    if (owner) {
        UIObject::flushDeferredDeletes();
        if (root) {
            root->destroyChildren();
            delete root;
        }
        if (toolTip) {
            toolTip->destroyChildren();
            delete toolTip;
        }
    }
    root = nullptr;
    toolTip = nullptr;
    // Another manager may have been registered since, so the global is cleared only if it still
    // points here.
    if (g->uiManager == this)
        g->uiManager = nullptr;
}

// A second call keeps the existing root. Its 1920 by 1080 size is the layout size that setScale
// divides by.
int UIManager::Initialize() {
    if (!root) {
        root = new UIContainer();
        root->Initialize(0.0f, 0.0f, 1920.0f, 1080.0f);
        root->show();
    }
    return 0;
}

// The table maps each key to a pointer to a float[3] member, so a new colour needs only a new row.
// Unknown keys are ignored.
void UIManager::onUIDataVec3(const std::wstring& key, float x, float y, float z) {
    static const KeyRow<UIManager, float[3]> colors[] = {
        {L"fullDurabilityColor", &UIManager::fullDurabilityColor},
        {L"lowDurabilityColor", &UIManager::lowDurabilityColor},
        {L"durabilityBackgroundColor", &UIManager::durabilityBackgroundColor},
    };
    const auto* row = findRow(colors, key);
    if (!row)
        return;
    float* target = this->*row->member;
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void UIManager::onUIDataNumber(const std::wstring& key, double value) {
    // A thickness of exactly 0 is replaced by 0.01. The height is stored at nine times the file's
    // value, so 0.5 becomes 4.5.
    if (key == L"barThickness")
        barThickness = value == 0.0 ? 0.01f : static_cast<float>(value);
    else if (key == L"barHeight")
        barHeight = static_cast<float>(value * 9.0);
}

void UIManager::loadUIData() {
    GameConfig* config = EngineGlobals::getInstance()->gameConfig;
    const std::wstring path = config ? config->getAssetPath(L"Data/UIData.txt") : L"Data/UIData.txt";
    DataFile file;
    if (!file.load(path)) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse UIData.txt!");
        return;
    }
    if (!file.root)
        return;
    // The callbacks must be set before process() runs. They capture this, which is fine because
    // the DataFile holding them is local to this call.
    file.root->vec3Callback = [this](const std::wstring& k, float x, float y, float z) { onUIDataVec3(k, x, y, z); };
    file.root->numberCallback = [this](const std::wstring& k, double v) { onUIDataNumber(k, v); };
    file.root->process();
}

void UIManager::setScale(float width, float height) {
    windowWidth = width;
    windowHeight = height;
    uiScaleX = width / 1920.0f;
    uiScaleY = height / 1080.0f;
    // The smaller factor lets the whole layout fit both ways: 1280 by 1080 gives 0.667 and 1.0, so
    // uiScale is 0.667.
    uiScale = std::min(uiScaleX, uiScaleY);
}

void UIManager::addUIObject(UIObject* widget) {
    if (root && widget)
        root->addChild(widget);
}

void UIManager::removeUIObject(UIObject* widget) {
    // Scripts call this with any widget: only one in this manager's tree is
    // deleted, through the parent that lists it, so no list keeps a freed one.
    if (!root || !widget || widget == root)
        return;
    // Forgotten before the widget can be deleted, so raiseOnTop and Process never use a stale
    // pointer.
    if (widget == onTop)
        onTop = nullptr;
    // The walk up ends at the root or at null. The root is known to be non-null here, so a
    // detached widget fails the test below.
    const UIObject* ancestor = widget->parent;
    while (ancestor && ancestor != root)
        ancestor = ancestor->parent;
    if (ancestor == root)
        widget->parent->removeChild(widget);
}

// Clears mouseOver on visible widgets the cursor is no longer inside. The borders count as
// outside: at x 100 with width 50, 101 is inside but 100 and 150 are not. A hidden widget ends the
// descent, so its children are skipped too.
void UIManager::leavePass(UIObject* w) {
    if (w->hidden)
        return;
    float a[2], px[2];
    w->getAbsolutePosition(a);
    w->getPixelSize(px);
    const float mx = mousePosition[0], my = mousePosition[1];
    const bool inside = a[0] < mx && mx < a[0] + px[0] && a[1] < my && my < a[1] + px[1];
    if (!inside && w->mouseOver)
        w->clearMouseOver();
    // Goes from last child to first. The size is checked again because a callback may have
    // shortened the list since the loop began.
    for (size_t i = w->children.size(); i-- > 0;)
        if (i < w->children.size())
            leavePass(w->children[i]);
}

// Every visible widget reached gets its Process call, under the mouse or not, and before its
// position is read, so a move made there counts in this frame. Children are visited even when the
// cursor is outside their parent.
void UIManager::hoverPass(UIObject* w) {
    if (w->hidden)
        return;
    w->Process();
    float a[2], px[2];
    w->getAbsolutePosition(a);
    w->getPixelSize(px);
    const float mx = mousePosition[0], my = mousePosition[1];
    const float rel[2] = {mx - a[0], my - a[1]};
    if (a[0] < mx && mx < a[0] + px[0] && a[1] < my && my < a[1] + px[1]) {
        const float now = UIObjectController::clockSeconds();
        if (!w->mouseOver) {
            w->mouseOver = true;
            // Set on entry, so the first onMouseHover reports a time of 0.
            w->hoverStartTime = now;
            w->onMouseEnter();
        }
        w->onMouseHover(rel, now - w->hoverStartTime);
        w->onMouseOver(rel);
    }
    for (size_t i = w->children.size(); i-- > 0;)
        if (i < w->children.size())
            hoverPass(w->children[i]);
}

void UIManager::raiseOnTop() {
    std::vector<UIObject*>& list = root->children;
    const auto it = std::find(list.begin(), list.end(), onTop);
    // Rotating by one moves the widget to the end and keeps the others in order: A, T, B, C
    // becomes A, B, C, T. A widget that is absent or already last changes nothing.
    if (it != list.end() && it + 1 != list.end())
        std::rotate(it, it + 1, list.end());
}

int UIManager::Process() {
    // Widgets removed by last frame's callbacks go now, before any pass.
    UIObject::flushDeferredDeletes();
    if (!root)
        return 0;
    raiseOnTop();
    if (InputSystem* input = EngineGlobals::getInstance()->inputSystem) {
        mousePosition[0] = static_cast<float>(input->cursorClient.x);
        mousePosition[1] = static_cast<float>(input->cursorClient.y);
    }
    // All leaving is done before any entering, so a widget being left gives up its key table
    // before another takes over.
    for (size_t i = root->children.size(); i-- > 0;)
        if (i < root->children.size())
            leavePass(root->children[i]);
    // The widget kept on top is entered last, so its key tables are the ones
    // in force where it covers another widget's.
    for (size_t i = root->children.size(); i-- > 0;)
        if (i < root->children.size() && root->children[i] != onTop)
            hoverPass(root->children[i]);
    // Checked again because the hover callbacks above may have removed this widget or added one
    // after it.
    if (onTop && !root->children.empty() && root->children.back() == onTop)
        hoverPass(onTop);
    // The passes above needed pixels, so the change to layout units comes after them. At a scale
    // of 0.5, pixel 480 becomes 960.
    if (heldItem && uiScale != 0.0f) {
        mousePosition[0] /= uiScale;
        mousePosition[1] /= uiScale;
        dragIcon.setPosition(mousePosition[0], mousePosition[1]);
    }
    return 0;
}

// Only key presses and raw input reach the focused widget; other messages return 0, as does having
// no focus.
int UIManager::handleMessage(UINT message, WPARAM wParam) {
    if (!focusedUIObject)
        return 0;
    if (message == WM_KEYDOWN || message == WM_INPUT)
        return focusedUIObject->handleMessage(message, wParam, 0);
    return 0;
}

int UIManager::Render() {
    const float w = windowWidth, h = windowHeight;
    // Maps pixels to the range -1 to 1: with a width of 1280, x 0 gives -1, 640 gives 0 and 1280
    // gives 1. A zero window size gives a zero scale instead of a division by zero.
    const float p[16] = {
        w != 0.0f ? 2.0f / w : 0.0f, 0, 0, 0, 0, h != 0.0f ? 2.0f / h : 0.0f, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    std::copy(p, p + 16, projection);
    renderer->beginFrame(projection, w, h);
    if (root)
        root->Render();
    // Drawn after the tree so the icon lies over it, with the tool tip after both.
    if (heldItem)
        dragIcon.Render();
    if (toolTip)
        toolTip->Render();
    renderer->endFrame();
    return 0;
}

// Null ends the drag. The item is borrowed: nothing here deletes it.
void UIManager::setHeldItem(IInventoryItem* item) {
    if (!item) {
        dragIcon.clearTexture();
        dragIcon.hide();
        heldItem = nullptr;
        return;
    }
    dragIcon.setTexture(toNarrow(item->itemIconPath()));
    dragIcon.show();
    dragIcon.setPosition(mousePosition[0], mousePosition[1]);
    dragIcon.setSize(56.0f, 56.0f);
    heldItem = item;
}

void UIManager::showToolTip(const float position[2], const std::wstring& text) {
    // Made on first use and then reused. It is not a child of the root, so the mouse passes skip
    // it and Render draws it separately.
    if (!toolTip) {
        toolTip = new UIToolTip();
        toolTip->Initialize(position[0], position[1], 0.0f, 0.0f);
    }
    toolTip->show();
    toolTip->setPosition(position[0], position[1]);
    toolTip->setText(text);
}
