#pragma once

// The back buffer as the frame's target: cleared and bound without a depth
// view before a state draws, presented without vertical sync after. Without
// a device both do nothing.
namespace ScreenFrame {
void clearAndBind(float red, float green, float blue, float alpha);
void bind();
void present();
// The back buffer's size in pixels (0 without a device).
float width();
float height();
}
