#pragma once

class UIAlphaBox;
class UISprite;
class UIObject;

// The panel behind the list boxes: a translucent box over the owner's whole
// size with a bar along its top and bottom edges.
class UIListFrame {
public:
    // Builds the panel into owner, which takes the widgets.
    static UIListFrame attach(UIObject* owner);

    UIAlphaBox* background = nullptr;
    UISprite* topBar = nullptr;
    UISprite* bottomBar = nullptr;
};
