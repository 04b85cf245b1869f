/*
 * Keeps the widget tree, the focus and the arithmetic from design units to pixels. A widget's
 * position and size stay in its controller as they were given; pixels are worked out anew on each
 * request from the published manager's scale factors, walking up the parents for an absolute
 * place. The order of a child list is the drawing order, so taking the focus also moves a widget
 * to the end of its parent's list. Teardown runs from the leaves up, either at once through
 * removeChild or later through a queue that flushDeferredDeletes empties. The focus is one global
 * pointer, which both the destructor and the deferred removal clear.
 */
#include "ui/UIObject.h"
#include "core/EngineGlobals.h"
#include "ui/UIManager.h"
#include <algorithm>

UIObject* focusedUIObject = nullptr;

void clearUIFocus() {
    if (UIObject* focused = focusedUIObject)
        focused->onLoseFocus();
    focusedUIObject = nullptr;
}

UIObject::UIObject() = default;

UIObject::UIObject(const UIObject& other)
    : System(other),
      D3DObject(other),
      controller(other.controller),
      parent(other.parent),
      centered(other.centered),
      stretched(other.stretched),
      hidden(other.hidden),
      focusable(other.focusable),
      mouseOver(other.mouseOver),
      hoverStartTime(other.hoverStartTime),
      children(other.children) {}

UIObject::~UIObject() {
    // Only the pointer is cleared. Calling onLoseFocus from here would reach this class's empty
    // version, since the derived part is already gone.
    if (focusedUIObject == this)
        focusedUIObject = nullptr;
}

UIManager* UIObject::manager() {
    return EngineGlobals::getInstance()->uiManager;
}

UIRenderer* UIObject::renderer() {
    UIManager* m = manager();
    return m ? &m->getRenderer() : nullptr;
}

int UIObject::Render() {
    // A hidden widget skips its children too, without changing their own hidden flags.
    if (hidden)
        return 0;
    draw();
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->Render();
    // Comes after the children, so an overlay covers the whole subtree while draw lies beneath it.
    drawOverlay();
    return 0;
}

int UIObject::Process() {
    controller.Process();
    return 0;
}

int UIObject::handleMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

void UIObject::setHidden(bool h) {
    hidden = h;
    // The hook runs on each call, even when the flag did not change.
    onVisibilityChanged();
}

void UIObject::hide() {
    setHidden(true);
}
void UIObject::show() {
    setHidden(false);
}

void UIObject::Initialize(const float position[2], const float size[2]) {
    // The move and resize hooks run before onInitialize, so an override of either must cope with
    // parts that onInitialize has yet to create.
    setPosition(position[0], position[1]);
    setSize(size[0], size[1]);
    onInitialize();
}

void UIObject::Initialize(float x, float y, float width, float height) {
    const float p[2] = {x, y};
    const float s[2] = {width, height};
    Initialize(p, s);
}

void UIObject::setPosition(float x, float y) {
    controller.position[0] = x;
    controller.position[1] = y;
    onMove();
}

void UIObject::setSize(float width, float height) {
    controller.size[0] = width;
    controller.size[1] = height;
    onResize();
}

void UIObject::addChild(UIObject* child) {
    if (!child)
        return;
    // Expects a child that is in no other list, since an earlier parent's list is not touched
    // here.
    children.push_back(child);
    child->parent = this;
    child->onAttach();
}

void UIObject::unlinkFromParent(UIObject* child) {
    if (!child->parent)
        return;
    auto& list = child->parent->children;
    // The child's parent pointer is left as it was; setFocus relies on that to put the child back
    // into the same list.
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
}

void UIObject::removeChild(UIObject* child) {
    if (!child)
        return;
    // Done while the child is still whole, so that its own onClear override runs; from the base
    // destructor it no longer could.
    child->destroyChildren();
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    delete child;
}

namespace {
std::vector<UIObject*>& deferredDeletes() {
    static std::vector<UIObject*> list;
    return list;
}
}

void UIObject::removeChildDeferred(UIObject* child) {
    if (!child)
        return;
    auto& list = deferredDeletes();
    // A second request for a widget already queued is dropped, or the flush would delete it twice.
    if (std::find(list.begin(), list.end(), child) != list.end())
        return;
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    // Lets the subtree's hovered widgets run onMouseLeave now, so an input widget can give back
    // its key tables before it waits in the queue.
    child->clearMouseOver();
    child->parent = nullptr;
    child->hidden = true;
    // The focus may sit deeper in the removed subtree, so the walk goes up from the focused
    // widget. With a focused text field inside a panel inside the child, the third step meets the
    // child and the focus is dropped.
    for (const UIObject* f = focusedUIObject; f; f = f->parent)
        if (f == child) {
            focusedUIObject = nullptr;
            break;
        }
    list.push_back(child);
}

void UIObject::flushDeferredDeletes() {
    std::vector<UIObject*> list;
    // The queue is swapped out first: a removal asked for during a teardown lands in the emptied
    // queue and waits for the next flush, instead of changing the list being walked.
    list.swap(deferredDeletes());
    for (UIObject* w : list) {
        w->destroyChildren();
        delete w;
    }
}

size_t UIObject::deferredDeleteCount() {
    return deferredDeletes().size();
}

void UIObject::destroyChildren() {
    // Taken first: a child's teardown must not see a half-emptied list.
    std::vector<UIObject*> list;
    list.swap(children);
    for (UIObject* child : list) {
        child->destroyChildren();
        delete child;
    }
    // Runs after the children are gone, and also when there were none.
    onClear();
}

bool UIObject::setFocus(bool pressed) {
    if (!pressed || !focusable)
        return false;
    // Moved to the end of the list, the widget is drawn after its siblings and so on top of them.
    if (parent) {
        unlinkFromParent(this);
        parent->children.push_back(this);
    }
    if (focusedUIObject)
        focusedUIObject->onLoseFocus();
    focusedUIObject = this;
    onFocus();
    return true;
}

void UIObject::clearMouseOver() {
    // The leave hook runs only where an enter was noted, and before the flag is cleared.
    if (mouseOver)
        onMouseLeave();
    mouseOver = false;
    hoverStartTime = 0.0f;
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->clearMouseOver();
}

void UIObject::getPixelSize(float out[2]) const {
    const UIManager* m = manager();
    const float s = m ? m->uiScale : 1.0f;
    out[0] = controller.size[0] * s;
    out[1] = controller.size[1] * s;
}

void UIObject::getScaledPosition(float out[2]) const {
    const UIManager* m = manager();
    // Without a manager the plain scale is 1, but a stretched widget's offset becomes 0, 0.
    const float s = m ? m->uiScale : 1.0f;
    const float sx = m ? m->uiScaleX : 0.0f;
    const float sy = m ? m->uiScaleY : 0.0f;
    if (stretched) {
        out[0] = controller.position[0] * sx;
        out[1] = controller.position[1] * sy;
    } else {
        out[0] = controller.position[0] * s;
        out[1] = controller.position[1] * s;
    }
    if (centered) {
        float px[2];
        getPixelSize(px);
        // Half the pixel size is taken off after scaling. At scale 0.5, a width of 200 centred on
        // 960 starts at 480 - 50 = 430.
        out[0] -= px[0] / 2.0f;
        out[1] -= px[1] / 2.0f;
    }
}

void UIObject::getAbsolutePosition(float out[2]) const {
    getScaledPosition(out);
    for (const UIObject* p = parent; p; p = p->parent) {
        float q[2];
        p->getScaledPosition(q);
        out[0] += q[0];
        out[1] += q[1];
    }
}

UIRenderer::Rect UIObject::getScreenRect(bool flip) const {
    float a[2], px[2];
    getAbsolutePosition(a);
    getPixelSize(px);
    UIRenderer::Rect r{a[0], a[1], px[0], px[1]};
    if (flip) {
        const UIManager* m = manager();
        const float h = m ? m->windowHeight : 0.0f;
        // The lower edge's distance from the window's bottom: with a height of 1080, a top of 100
        // and 50 pixels of size, y becomes 930.
        r.y = h - a[1] - px[1];
    }
    return r;
}

void UIObject::dropTexture(UIRenderer::TextureHandle& texture, std::string& path) {
    if (texture && renderer())
        renderer()->releaseTexture(texture);
    texture = nullptr;
    path.clear();
}

void UIObject::keepFirstTexture(UIRenderer::TextureHandle& texture, std::string& path, const std::string& wanted) {
    if (wanted.empty()) {
        dropTexture(texture, path);
        return;
    }
    // A failed load leaves both texture and path empty, so the next call tries again.
    if (texture || !renderer())
        return;
    texture = renderer()->acquireTexture(wanted);
    if (texture)
        path = wanted;
}
