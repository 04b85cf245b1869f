#pragma once
#include "ui/UIObject.h"

// A plain grouping widget: the root of every tree and the panel of windows.
class UIContainer : public UIObject {};
