#include "ui/UIStaticText.h"
#include "ui/UIManager.h"
#include <algorithm>
#include <cmath>

UIStaticText::UIStaticText() {
    inputEnabled = false;
}

void UIStaticText::setFont(const std::wstring& name, int size) {
    fontName = name;
    pointSize = size;
}

std::wstring UIStaticText::displayText(const std::wstring& t) {
    std::wstring out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        out.push_back(t[i]);
        if (t[i] == L'%' && i + 1 < t.size() && t[i + 1] == L'%')
            ++i;
    }
    return out;
}

void UIStaticText::setText(const std::wstring& t) {
    text = t;
    float w = 0.0f, h = 0.0f;
    if (UIRenderer* r = renderer()) {
        r->selectFont(fontName, pointSize);
        r->measureText(displayText(text), w, h);
    }
    setSize(w, h);
}

void UIStaticText::draw() {
    UIRenderer* r = renderer();
    if (!r)
        return;
    float pos[2];
    getAbsolutePosition(pos);
    const UIManager* m = manager();
    const float scale = m ? m->uiScale : 1.0f;
    const int size = std::max(6, static_cast<int>(pointSize * scale));
    r->selectFont(fontName, size);
    const std::wstring shown = displayText(text);
    const float shadow[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (outlined) {
        // Two pixels wide from three quarters of the design size on: one
        // pixel round a small window's anti-aliased strokes is mostly edge,
        // grey rather than dark, and the letters fade into snow. Every step
        // out to the width is drawn, so no light gap parts a thin stroke
        // from its ring.
        const int width = std::max(1, static_cast<int>(std::ceil(scale * 1.5f)));
        for (int step = 1; step <= width; ++step)
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (dx != 0 || dy != 0)
                        r->drawText(pos[0] + float(step * dx), pos[1] + float(step * dy), shown, shadow,
                                    controller.opacity, centeredText);
    } else {
        r->drawText(pos[0] - 1.0f, pos[1] + 1.0f, shown, shadow, 0.75f * controller.opacity, centeredText);
    }
    r->drawText(pos[0], pos[1], shown, color, controller.opacity, centeredText);
}
