#pragma once
#include "gameplay/ILoadingProgress.h"
#include "core/System.h"
#include "render/D3DObject.h"
#include <string>

// Not a game state: draws the loading screen with a progress line and
// presents it at once, while start-up or a world load blocks the loop.
class GameStateLoading : public System, public D3DObject, public ILoadingProgress {
public:
    void showProgress(const std::wstring& text) override;
};
