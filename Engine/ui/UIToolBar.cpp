/*
 * Builds six tool pictures, each with a normal and a selected version, and sizes them by their
 * distance from the current tool. setTool() stores the index, lets layoutTools() resize everything
 * and hide all selected pictures, then shows the one that applies. Both picture arrays are indexed
 * like kToolTable.
 */
#include "ui/UIToolBar.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <cstdlib>

namespace {
// The table needs kTools entries in tool order, as onInitialize() and layoutTools() index it up to
// that count.
const struct {
    const char* normal;
    const char* selected;
    const wchar_t* label;
    float x;
} kToolTable[] = {
    {"ui/textures/terrain.tga", "ui/textures/terrain_select.tga", L"1", 0.0f},
    {"ui/textures/select.tga", "ui/textures/select_select.tga", L"2", 62.0f},
    {"ui/textures/move.tga", "ui/textures/move_select.tga", L"3", 124.0f},
    {"ui/textures/rotate.tga", "ui/textures/rotate_select.tga", L"4", 186.0f},
    {"ui/textures/scale.tga", "ui/textures/scale_select.tga", L"5", 248.0f},
    {"ui/textures/delete.tga", "ui/textures/delete_select.tga", L"6", 310.0f},
};
}

void UIToolBar::onInitialize() {
    for (int i = 0; i < kTools; ++i) {
        auto* normal = new UISprite();
        normal->Initialize(kToolTable[i].x, 0.0f, 48.0f, 48.0f);
        normal->setTexture(kToolTable[i].normal);
        addChild(normal);
        auto* selected = new UISprite();
        selected->Initialize(kToolTable[i].x, 0.0f, 48.0f, 48.0f);
        selected->setTexture(kToolTable[i].selected);
        addChild(selected);
        auto* label = new UIStaticText();
        label->Initialize(43.0f, 0.0f, 0.0f, 0.0f);
        label->setFont(L"Devinne Swash", 10);
        label->setText(kToolTable[i].label);
        normal->addChild(label);
        normalPictures[i] = normal;
        selectedPictures[i] = selected;
    }
    // The last tool's x of 310 plus its initial width of 48.
    setSize(358.0f, 48.0f);
    currentTool = 0;
    layoutTools();
    // Must follow layoutTools(), which hides every selected picture.
    selectedPictures[0]->show();
}

void UIToolBar::onClear() {
    std::fill(std::begin(normalPictures), std::end(normalPictures), nullptr);
    std::fill(std::begin(selectedPictures), std::end(selectedPictures), nullptr);
}

void UIToolBar::layoutTools() {
    // The arrays are filled and cleared together, so the first entry stands for all of them.
    if (!normalPictures[0])
        return;
    for (int i = 0; i < kTools; ++i) {
        selectedPictures[i]->hide();
        // The current tool is 64 units and each step away takes off 3.2: with tool 0 current, tool
        // 5 is 48.
        const float s = 64.0f - 3.2f * static_cast<float>(std::abs(currentTool - i));
        for (UISprite* p : {normalPictures[i], selectedPictures[i]}) {
            p->setSize(s, s);
            // The y position plus the size is 64 for every tool, so they line up along that edge
            // whatever their size.
            p->setPosition(kToolTable[i].x, 64.0f - s);
        }
    }
}

void UIToolBar::setTool(int tool) {
    currentTool = tool;
    layoutTools();
    // An index outside 0 to 5 is accepted but selects nothing; -1 leaves tool 0 at 60.8 units.
    if (tool >= 0 && tool < kTools && selectedPictures[tool])
        selectedPictures[tool]->show();
}
