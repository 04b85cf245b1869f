#pragma once
#include "core/System.h"
#include "core/ScriptLink.h"
#include "render/D3DObject.h"
#include "ui/UIObjectController.h"
#include "ui/UIRenderer.h"
#include "Platform/Window/Messages.h"
#include <vector>

class UIManager;

// The widget base: placement in 1920 by 1080 design units, opacity and its
// fade, visibility, focus and mouse-over state, and the owned child list
// (first drawn first). Children are deleted by removeChild and
// destroyChildren, never by the destructor.
class UIObject : public System, public D3DObject {
public:
    UIObject();
    UIObject(const UIObject& other);
    UIObject& operator=(const UIObject&) = delete;
    // Drops the focus and the input overrides that still refer to this widget.
    ~UIObject() override;

    virtual int Render();
    virtual int Process();
    virtual int handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void setHidden(bool hidden);
    virtual void hide();
    virtual void show();
    virtual void onInitialize() {}
    virtual void onClear() {}
    virtual void draw() {}
    virtual void drawOverlay() {}
    virtual void onMouseEnter() {}
    virtual void onMouseLeave() {}
    virtual void onMouseHover(const float relativeMouse[2], float secondsOver) {}
    virtual void onMouseOver(const float relativeMouse[2]) {}
    virtual void onFocus() {}
    virtual void onLoseFocus() {}
    virtual void onAttach() {}
    virtual void onResize() {}
    virtual void onMove() {}
    virtual void onVisibilityChanged() {}

    void Initialize(const float position[2], const float size[2]);
    void Initialize(float x, float y, float width, float height);
    void setPosition(float x, float y);
    void setSize(float width, float height);
    void addChild(UIObject* child);
    void removeChild(UIObject* child);
    // Takes the child out of the tree now and deletes it at the end of the
    // frame (UIObject::flushDeferredDeletes): a widget may be removed from its
    // own button's callback while the input system still runs that callback.
    void removeChildDeferred(UIObject* child);
    static void flushDeferredDeletes();
    static size_t deferredDeleteCount();
    void destroyChildren();
    bool setFocus(bool pressed);
    void clearMouseOver();

    // Pixels relative to the parent's absolute top-left corner.
    void getScaledPosition(float out[2]) const;
    void getAbsolutePosition(float out[2]) const;
    void getPixelSize(float out[2]) const;
    // Absolute position and pixel size; flipped: y counted from the bottom.
    UIRenderer::Rect getScreenRect(bool flip) const;

    UIObjectController controller;
    UIObject* parent = nullptr;
    bool centered = false;
    bool stretched = false;
    bool hidden = false;
    bool focusable = false;
    bool mouseOver = false;
    float hoverStartTime = 0.0f;
    std::vector<UIObject*> children;
    // Clears the script references to this object when it goes.
    ScriptLink scriptLink;

    float& opacity() { return controller.opacity; }

    // The manager whose scale factors every widget uses (the published one).
    static UIManager* manager();
    // The published manager's renderer; null while no manager is published
    // (between states), when widgets load and draw nothing.
    static UIRenderer* renderer();

protected:
    static void unlinkFromParent(UIObject* child);
    // Gives a texture back to the renderer (when there is one) and forgets
    // its path; a widget never keeps a handle the renderer no longer knows.
    static void dropTexture(UIRenderer::TextureHandle& texture, std::string& path);
    // An empty path drops the texture; another is loaded only while none is
    // held (the first one set stays), its path kept once it has loaded.
    static void keepFirstTexture(UIRenderer::TextureHandle& texture, std::string& path, const std::string& wanted);
};

// The widget that receives key messages, or none; not owned.
extern UIObject* focusedUIObject;
// Clearing the focus: onLoseFocus on the focused widget, then none.
void clearUIFocus();
