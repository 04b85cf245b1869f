/*
 * Builds the backing panel shared by list widgets and hands back pointers to its parts. The bars
 * are children of the background, which is itself a child of the owner.
 */
#include "ui/UIListFrame.h"
#include "ui/UIAlphaBox.h"
#include "ui/UISprite.h"

UIListFrame UIListFrame::attach(UIObject* owner) {
    // The size is read once, so the owner must have its final size before attach. A height of 430
    // puts the bottom bar at 402.
    const float w = owner->controller.size[0], h = owner->controller.size[1];
    UIListFrame frame;
    frame.background = new UIAlphaBox();
    frame.background->Initialize(0.0f, 0.0f, w, h);
    owner->addChild(frame.background);
    frame.topBar = new UISprite();
    frame.topBar->Initialize(0.0f, 0.0f, w, 28.0f);
    frame.topBar->setTexture("ui/MainMenu/Bar_top.png");
    frame.background->addChild(frame.topBar);
    frame.bottomBar = new UISprite();
    frame.bottomBar->Initialize(0.0f, h - 28.0f, w, 28.0f);
    frame.bottomBar->setTexture("ui/MainMenu/Bar_bottom.png");
    frame.background->addChild(frame.bottomBar);
    return frame;
}
