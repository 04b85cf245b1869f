/*
 * Ties the names of the playing state's actions to the functions that answer them, in one constant
 * table. Each row gives a name, a repeat value, a handler and, where wanted, the release flag.
 * Handlers are plain functions that receive a PlayingActionScope and a bool, so they keep no state
 * of their own and reach the game through the scope. Most belong to the cameras, tools, hand, HUD,
 * inventory or debug text; the few defined here pass straight on to the seat.
 */
#include "app/states/PlayingActions.h"
#include "app/states/HandActions.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlayingCameras.h"
#include "app/states/PlayingHud.h"
#include "app/states/PlayingInventory.h"
#include "core/InputSystem.h"

namespace {
// A short name to keep the rows readable. The value stays InputSystem's own, so the table follows
// if it changes there. Rows that do not use it carry a number instead, such as 0.0f for the
// movement rows or 0.25f for Primary Action.
constexpr float kOnce = InputSystem::kOncePerPress;
// Names the fourth value of a row, where a bare true would say nothing. It stands on the rows for
// held movement and free camera flight, on Show Players and on the third person rotation hold.
// Other rows leave it out and take the member's default.
constexpr bool kRelease = true;

// The rows the playing state answers itself.
void saveGame(PlayingActionScope& s, bool) {
    // The scope carries the seat, so the handler needs no pointer to the playing state. The bool
    // is part of the signature the handlers share and is left unnamed because it makes no
    // difference here.
    s.seat.saveWorldNow();
}

// The number is a template argument because a row stores just a function and has no place for an
// extra value. Each instance is a function of its own with the common signature: switchToState<2>
// passes 2 to the seat. The table uses 1, 2 and 3, the range the seat's interface names.
template <int Which>
void switchToState(PlayingActionScope& s, bool) {
    s.seat.switchToState(Which);
}

void repeatLastCommand(PlayingActionScope& s, bool) {
    s.seat.repeatLastCommand();
}

}  // namespace

// The table is a function-local static: it is built on the first call, and later calls return the
// same object. Its size is fixed by kPlayingActionCount, so adding a row means raising that count
// too, or the initialiser has too many entries and does not compile.
const std::array<PlayingAction, kPlayingActionCount>& playingActions() {
    // The outer braces are std::array's and the inner ones its rows'. Values go in by position, so
    // a new member in the middle of PlayingAction would shift them, and a row that ends early
    // takes defaults for the rest. Template arguments fix what a handler does: selectMaterial<1>
    // and <-1> step either way, and in rotateObject the first number is the axis, 0 yaw, 1 pitch
    // and 2 roll as PlacementObject::Axis orders them, and the second the sign, so <1, -1> is
    // minus pitch.
    static const std::array<PlayingAction, kPlayingActionCount> table{{
        {L"Move Forward", 0.0f, PlayingCameras::moveBody<PlayingCameras::Forward>, kRelease},
        {L"Move Backward", 0.0f, PlayingCameras::moveBody<PlayingCameras::Backward>, kRelease},
        {L"Strafe Left", 0.0f, PlayingCameras::moveBody<PlayingCameras::Left>, kRelease},
        {L"Strafe Right", 0.0f, PlayingCameras::moveBody<PlayingCameras::Right>, kRelease},
        {L"Move Up", 0.0f, PlayingCameras::moveBody<PlayingCameras::Up>, kRelease},
        {L"Move Down", 0.0f, PlayingCameras::moveBody<PlayingCameras::Down>, kRelease},
        {L"Jump", 0.0f, PlayingCameras::moveBody<PlayingCameras::Jump>, kRelease},
        {L"Crouch", 0.0f, PlayingCameras::moveBody<PlayingCameras::Crouch>, kRelease},
        {L"FreeCam Move Forward", 0.0f, PlayingCameras::flyFree<&FreeCamera::moveForward>, kRelease},
        {L"FreeCam Move Backward", 0.0f, PlayingCameras::flyFree<&FreeCamera::moveBackward>, kRelease},
        {L"FreeCam Strafe Left", 0.0f, PlayingCameras::flyFree<&FreeCamera::strafeLeft>, kRelease},
        {L"FreeCam Strafe Right", 0.0f, PlayingCameras::flyFree<&FreeCamera::strafeRight>, kRelease},
        {L"FreeCam Move Up", 0.0f, PlayingCameras::flyFree<&FreeCamera::moveUp>, kRelease},
        {L"FreeCam Move Down", 0.0f, PlayingCameras::flyFree<&FreeCamera::moveDown>, kRelease},
        {L"Toggle Physics Rough Volumes", kOnce, PlayingDebugText::toggleRoughVolumesRow},
        {L"Toggle Physics Fine Volumes", kOnce, PlayingDebugText::toggleFineVolumesRow},
        {L"Test Placement", 0.1f, PlayingCameras::testPlacement},
        {L"Test Playing", kOnce},
        {L"Toggle Render Debug Text", kOnce, PlayingDebugText::toggleOnScreenRow},
        {L"Toggle Console Debug Text", kOnce, PlayingDebugText::toggleInLogRow},
        {L"Reload Assets", kOnce, PlayingDebugText::reloadAssetsRow},
        {L"Show Players", kOnce, PlayingHud::showPlayersRow, kRelease},
        {L"Toggle Wireframe", kOnce, PlayingDebugText::toggleWireframeRow},
        {L"Reload Objects File", kOnce, PlayingDebugText::reloadObjectsRow},
        {L"Toggle Mouse", kOnce, PlayingDebugText::toggleMouseRow},
        {L"Accelerate Speed", 0.05f, PlayingCameras::accelerateFree},
        {L"Slow Speed", 0.05f, PlayingCameras::slowFree},
        {L"Movement Speed Slow", kOnce, PlayingCameras::setFreeSpeed<10>},
        {L"Movement Speed Normal", kOnce, PlayingCameras::setFreeSpeed<50>},
        {L"Movement Speed Fast", kOnce, PlayingCameras::setFreeSpeed<600>},
        {L"Movement Speed Stupid Fast", kOnce, PlayingCameras::setFreeSpeed<3000>},
        {L"Toggle Post Processing", kOnce, PlayingDebugText::togglePostProcessingRow},
        {L"Select Next Material", kOnce, EditingTools::selectMaterial<1>},
        {L"Select Prev Material", kOnce, EditingTools::selectMaterial<-1>},
        {L"Select Next Block Size", kOnce, EditingTools::selectBlockSize<1>},
        {L"Select Prev Block Size", kOnce, EditingTools::selectBlockSize<-1>},
        {L"Next Control Tool", kOnce, EditingTools::selectControlTool<1>},
        {L"Prev Control Tool", kOnce, EditingTools::selectControlTool<-1>},
        {L"Rotate Object Plus Yaw", 0.2f, EditingTools::rotateObject<0, 1>},
        {L"Rotate Object Minus Yaw", 0.2f, EditingTools::rotateObject<0, -1>},
        {L"Rotate Object Plus Pitch", 0.2f, EditingTools::rotateObject<1, 1>},
        {L"Rotate Object Minus Pitch", 0.2f, EditingTools::rotateObject<1, -1>},
        {L"Rotate Object Plus Roll", 0.2f, EditingTools::rotateObject<2, 1>},
        {L"Rotate Object Minus Roll", 0.2f, EditingTools::rotateObject<2, -1>},
        {L"Reset Object To Default", kOnce, EditingTools::resetObjectRotation},
        {L"Next Hotbar Page", kOnce, PlayingHud::nextHotbarPageRow},
        {L"Previous Hotbar Page", kOnce, PlayingHud::previousHotbarPageRow},
        {L"Toggle Physics", kOnce, HandActions::togglePhysicsRow},
        {L"Select Terrain Tool", kOnce, EditingTools::useTool<EditingTools::eToolTerrain>},
        {L"Select Selection Tool", kOnce, EditingTools::useTool<EditingTools::eToolSelect>},
        {L"Select Move Tool", kOnce, EditingTools::useTool<EditingTools::eToolMove>},
        {L"Select Rotate Tool", kOnce, EditingTools::useTool<EditingTools::eToolRotate>},
        {L"Select Scale Tool", kOnce, EditingTools::useTool<EditingTools::eToolScale>},
        {L"Select Delete Tool", kOnce, EditingTools::useTool<EditingTools::eToolDelete>},
        {L"Save Game", kOnce, saveGame},
        {L"Gamestate 1", kOnce, switchToState<1>},
        {L"Gamestate 2", kOnce, switchToState<2>},
        {L"Gamestate 3", kOnce, switchToState<3>},
        {L"Toggle Hit Wireframe", kOnce},
        {L"Toggle Wireframe", kOnce},
        {L"Use FreeCam", kOnce, PlayingCameras::useFree},
        {L"Use PlayerCam", kOnce, PlayingCameras::useFirstPerson},
        {L"FreeCam Snap To Player", kOnce, PlayingCameras::snapFreeToPlayer},
        {L"Player Snap To FreeCam", kOnce, PlayingCameras::snapPlayerToFree},
        {L"Toggle Camera Perspective", kOnce, PlayingCameras::togglePerspective},
        {L"Toggle Third Person Camera Rotation", kOnce, PlayingCameras::holdThirdPersonRotation, kRelease},
        {L"Toggle Placement Mode", kOnce, HandActions::togglePlacementModeRow},
        {L"Pick Block", kOnce, HandActions::pickBlockRow},
        {L"Toggle UI", kOnce, PlayingHud::toggleUIRow},
        {L"Toggle Creative Mode Inv", kOnce, PlayingInventory::toggleInventoryRow},
        {L"Chat Mode", kOnce, PlayingHud::chatRow},
        {L"Repeat Last Console Command", kOnce, repeatLastCommand},
        {L"Teleport To Spawn", kOnce, PlayingCameras::teleportToSpawn},
        {L"ballz", kOnce},
        {L"Toggle Generation", kOnce, PlayingDebugText::toggleGenerationRow},
        {L"Toggle Lighting View Mode", kOnce, PlayingDebugText::toggleLightingViewRow},
        {L"Place Light At Hit Position", kOnce, PlayingDebugText::placeLightRow},
        {L"Pause Time", kOnce, PlayingDebugText::pauseTimeRow},
        {L"Reload Sky", kOnce, PlayingDebugText::reloadSkyRow},
        {L"Reload Particles", kOnce, PlayingDebugText::reloadParticlesRow},
        {L"Put Away Hand Item", kOnce, PlayingInventory::putAwayHandItemRow},
        {L"Primary Action", 0.25f, HandActions::primaryRow},
        {L"Secondary Action", 0.25f, HandActions::secondaryRow},
        {L"Generic Action", 0.01666f, HandActions::genericRow},
        {L"Throw Object", kOnce, HandActions::throwRow},
        {L"Tertiary Action", kOnce, HandActions::tertiaryRow},
        {L"Use", kOnce, HandActions::useRow},
        {L"Damage Self", kOnce, PlayingDebugText::damageSelfRow},
        {L"Damage Self Stamina", kOnce, PlayingDebugText::damageStaminaRow},
        {L"Damage Tool", kOnce, PlayingDebugText::damageToolRow},
    }};
    // The reference stays valid until the program ends, so callers may keep it or pointers to its
    // rows.
    return table;
}
