/*
 * Holds one shared renderer pointer, null until setCurrent(), without owning it.
 */
#include "ui/UIRenderer.h"

namespace {
UIRenderer* currentRenderer = nullptr;
}

UIRenderer* UIRenderer::current() { return currentRenderer; }
void UIRenderer::setCurrent(UIRenderer* renderer) { currentRenderer = renderer; }
