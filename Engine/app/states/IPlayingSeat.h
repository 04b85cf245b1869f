#pragma once
#include "app/states/EditingTools.h"
#include "app/states/PlayingCameras.h"
#include <cstdint>

// What the playing state itself does for an action row: the steps that
// touch more than one of its parts (the camera the engine and the body
// follow, the tool shown on the HUD, the inventory window, the states).
class IPlayingSeat {
public:
    virtual ~IPlayingSeat() = default;
    // Makes that camera the current and the engine's one.
    virtual void useCamera(PlayingCameras::Kind kind) = 0;
    // What the hot bar (creative) or the hand (survival) holds.
    virtual EditingTools::Held heldKind() const = 0;
    virtual void setControlTool(int32_t tool) = 0;
    // The tool's highlight, the tool bar and the placement object.
    virtual void showTool() = 0;
    virtual void refreshHotbarItem() = 0;
    virtual void toggleInventory(bool pressed) = 0;
    virtual void putAwayHandItem(bool pressed) = 0;
    virtual void saveWorldNow() = 0;
    // The state switch keys, 1 to 3.
    virtual void switchToState(int which) = 0;
    virtual void setScoreboardShown(bool shown) = 0;
    virtual void toggleUI() = 0;
    virtual void repeatLastCommand() = 0;
    virtual void startCrafting() = 0;
    virtual void applyGameModeHUD() = 0;
    // The block edits through the scripts (see GameStatePlaying).
    virtual bool removeAimedBlock() = 0;
    virtual bool placeAimedBlock(int32_t material) = 0;
};
