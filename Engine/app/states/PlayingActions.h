#pragma once
#include "app/states/EditingTools.h"
#include "app/states/PlayingDebugText.h"
#include <array>

class EngineGlobals;
class HandActions;
class InputSystem;
class IPlayingSeat;
class PlacementObject;
class Player;
class PlayingCameras;
class PlayingHud;
class PlayingSession;
class WalkCamera;
class WorldView;

// What an action row reaches, put together by the playing state for each
// call: a null pointer is a part that is not there now (no world, no body).
struct PlayingActionScope {
    EngineGlobals& globals;
    IPlayingSeat& seat;
    PlayingHud& hud;
    PlayingCameras& cameras;
    WalkCamera& walker;
    HandActions& hands;
    PlacementObject& placement;
    EditingTools::Choice& editing;
    PlayingDebugText::Shown& debug;
    Player* player = nullptr;  // the local player's object, spawned or not
    Player* body = nullptr;    // the same once spawned
    PlayingSession* session = nullptr;
    WorldView* view = nullptr;
    InputSystem* input = nullptr;
    bool creative = true;
};

using PlayingActionHandler = void (*)(PlayingActionScope& scope, bool pressed);

// The actions the playing state binds, in the order it binds them, with
// the least time between two calls while the key is held (0 every frame,
// InputSystem::kOncePerPress once a press) and the handler, beside the part
// it acts on (none: the row is bound and does nothing). A handler hears the
// release too only when the row says so. "Toggle Wireframe" appears twice;
// the first binding stands.
struct PlayingAction {
    const wchar_t* name;
    float interval;
    PlayingActionHandler handler = nullptr;
    bool hearsRelease = false;
};

constexpr int kPlayingActionCount = 90;
const std::array<PlayingAction, kPlayingActionCount>& playingActions();
