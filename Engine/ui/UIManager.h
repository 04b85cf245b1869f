#pragma once
#include "core/System.h"
#include "core/ScriptLink.h"
#include "render/D3DObject.h"
#include "ui/UISprite.h"
#include "Platform/Window/Messages.h"
#include <string>

class IInventoryItem;
class UIContainer;
class UIToolTip;

// One per game state: the widget tree under a root container, the per-frame
// mouse passes, drawing with an orthographic projection, keyboard focus, the
// drag icon of a held item, the tool tip and "Data/UIData.txt".
class UIManager : public System, public D3DObject {
public:
    // The renderer outlives the manager.
    explicit UIManager(UIRenderer& renderer);
    // A copy shares the tree of the original without owning it.
    UIManager(const UIManager& other);
    UIManager& operator=(const UIManager&) = delete;
    ~UIManager() override;

    virtual void onUIDataVec3(const std::wstring& key, float x, float y, float z);
    virtual void onUIDataNumber(const std::wstring& key, double value);

    int Initialize();
    void loadUIData();
    void setScale(float width, float height);
    void addUIObject(UIObject* widget);
    // A root widget that stays the last child, drawn above widgets added
    // after it (dialogs made on first use); null forgets it.
    void keepOnTop(UIObject* widget) { onTop = widget; }
    void removeUIObject(UIObject* widget);
    int Process();
    int handleMessage(UINT message, WPARAM wParam);
    int Render();
    void setHeldItem(IInventoryItem* item);
    void showToolTip(const float position[2], const std::wstring& text);

    UIContainer* getRoot() const { return root; }
    UIRenderer& getRenderer() const { return *renderer; }
    bool ownsTree() const { return owner; }

    bool modal = false;
    float uiScale = 1.0f;
    float uiScaleX = 0.0f;
    float uiScaleY = 0.0f;
    float windowWidth = 0.0f;
    float windowHeight = 0.0f;
    float mousePosition[2] = {0.0f, 0.0f};
    UIContainer* root = nullptr;
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    UISprite dragIcon;
    IInventoryItem* heldItem = nullptr;
    UIToolTip* toolTip = nullptr;
    float fullDurabilityColor[3] = {0.0f, 0.0f, 0.0f};
    float lowDurabilityColor[3] = {0.0f, 0.0f, 0.0f};
    float durabilityBackgroundColor[3] = {0.0f, 0.0f, 0.0f};
    float barThickness = 0.1f;
    float barHeight = 0.0f;

    // Clears the script references to this object when it goes.
    ScriptLink scriptLink;

private:
    void leavePass(UIObject* widget);
    void hoverPass(UIObject* widget);
    void raiseOnTop();
    UIRenderer* renderer;
    bool owner = true;
    UIObject* onTop = nullptr;
};
