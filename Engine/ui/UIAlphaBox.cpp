/*
 * Draws one plain quad whose alpha is the widget's opacity times opacityFactor: 0.5 with the
 * default 0.5 gives 0.25.
 */
#include "ui/UIAlphaBox.h"
#include "ui/UIManager.h"

void UIAlphaBox::draw() {
    UIRenderer* r = renderer();
    if (!r)
        return;
    UIRenderer::Rect rect = getScreenRect(true);
    if (fillWindow) {
        // Only the size comes from the window; the origin stays the widget's.
        const UIManager* m = manager();
        rect.width = m ? m->windowWidth : rect.width;
        rect.height = m ? m->windowHeight : rect.height;
    }
    const float c[4] = {color[0], color[1], color[2], controller.opacity * opacityFactor};
    r->drawColorQuad(rect, c);
}
