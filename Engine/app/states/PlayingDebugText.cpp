/*
 * Turns the state of the world into a few lines of debug text, and holds the key handlers for
 * debug views, reloads and test damage. The text takes three steps: snapshot() copies the
 * measurements into plain values, lines() formats them, and draw() puts the result on screen, so
 * the last two need neither session nor terrain. The frame rate is not measured here and stays 0
 * unless the caller fills it in before lines(). The handlers work on the scope they are given and
 * skip a part whose pointer is null.
 */
#include "app/states/PlayingDebugText.h"
#include "app/states/IPlayingSeat.h"
#include "app/states/PlayingActions.h"
#include "ui/UIRenderer.h"
#include "app/states/PlayingHud.h"
#include "app/session/AmbiencePlayer.h"
#include "app/session/PlayingSession.h"
#include "app/session/WorldView.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/IScriptHost.h"
#include "core/InputSystem.h"
#include "environment/WorldTimer.h"
#include "gameplay/EquipableObject.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/PhysicsWorld.h"
#include "gameplay/Player.h"
#include "models/MorphDeformManager.h"
#include "models/MorphModelRenderer.h"
#include "network/client/Vessan.h"
#include "render/BaseCamera.h"
#include "world/generation/Biome.h"
#include "render/Renderer.h"
#include "ui/UIHandSlot.h"
#include "world/terrain/Terrain.h"

#include "core/WideFormat.h"
#include <cmath>

namespace {
// Every line fits the overlay's buffer of 256 wide characters.
constexpr size_t kLineChars = 256;
}  // namespace

// The cast drops the fraction, so 40 gives 1 and -40 gives -1, while -10 and 10 both give 0: the
// stretches on either side of zero share one number.
glm::ivec3 PlayingDebugText::cellOf(const glm::dvec3& p) {
    return {int(p.x * (1.0 / 32.0)), int(p.y * (1.0 / 32.0)), int(p.z * (1.0 / 32.0))};
}

PlayingDebugText::Snapshot PlayingDebugText::snapshot(const PlayingSession& session, const BaseCamera& view,
                                                      const WorldView* worldView, const AmbiencePlayer* ambience,
                                                      const glm::dvec3& worldCentre) {
    Snapshot s;
    // The terrain is used without a check, so the caller must not ask for a snapshot before the
    // session has one.
    Terrain& terrain = *session.getTerrain();
    s.camera = view.position;
    s.pitch = view.pitch;
    s.yaw = view.yaw;
    if (ambience)
        s.ambient = ambience->layerName(AmbiencePlayer::eFirstBiome);
    s.seed = session.getWorldSeed();
    s.netIn = session.getClient().getBytesPerSecond();
    const PhysicsWorld& physics = session.getPhysicsWorld();
    s.hitPosition = physics.hitPoint;
    s.hitCell = physics.hitCell;
    s.hitBlock = physics.hitVoxel;
    s.hitNormal = physics.hitNormal;
    GameObjectSystem& objects = session.getGameObjects();
    s.placedObjects = int32_t(objects.worldObjects().size() + objects.heldObjects().size());
    s.unplacedObjects = int32_t(objects.unplacedObjects().size());
    // Height is left out. The limit is 5 * 32 = 160 units: offsets of 96 and 128 make a distance
    // of exactly 160, which is still in range.
    const double dx = view.position.x - worldCentre.x, dz = view.position.z - worldCentre.z;
    s.outOfRange = std::sqrt(dx * dx + dz * dz) > double(kOutOfRangeCells) * 32.0;
    if (const GameObject* aimed = physics.hitObject) {
        s.aimedAtObject = true;
        s.aimedName = aimed->name;
        s.aimedPosition = aimed->getPosition(true);
    }
    // The generator is asked at 24 times the camera's coordinates, so x = 10 looks up 240.
    const BiomeWeights biomes = terrain.getGenerator().getBiomes(view.position.x * 24.0, view.position.z * 24.0);
    // Each share is rounded by itself, halves away from zero, so two of them need not add up to
    // 100: weights 0.625 and 0.375 show as 63 and 38.
    auto share = [](const Biome* b, double weight) {
        return PlayingDebugText::BiomeShare{int(std::lround(weight * 100.0)), b->name, b->geomeName};
    };
    // A lone first biome is shown as the whole, whatever its weight; with no first biome the list
    // stays empty and the line has no biome text.
    if (biomes.first && biomes.second)
        s.biomes = {share(biomes.first, biomes.firstWeight), share(biomes.second, biomes.secondWeight)};
    else if (biomes.first)
        s.biomes = {share(biomes.first, 1.0)};
    s.sceneSize = int32_t(terrain.cellCount());
    s.requested = terrain.requestedCount();
    s.completed = terrain.completedCount();
    s.drawnCells = terrain.drawnCells;
    s.drawnTriangles = terrain.drawnTriangles;
    if (worldView) {
        if (const MorphModelRenderer* morphs = worldView->getMorphModels()) {
            const MorphDeformManager& deform = morphs->getDeformManager();
            s.morphModels = int32_t(deform.modelCount());
            s.instanceVertices = int32_t(deform.totalVertexCount());
            s.submeshMorphs = int32_t(deform.getDispatchCount());
            s.morphedVertices = int32_t(deform.getDeformedVertexCount());
        }
    }
    return s;
}

void PlayingDebugText::draw(UIRenderer& renderer, const std::vector<std::wstring>& lines) {
    static constexpr float kRows[5] = {11.0f, 26.0f, 41.0f, 56.0f, 71.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    renderer.selectFont(L"FreeSans", 10);
    // Stops at the five rows of kRows; a sixth line would be dropped, not read past the table.
    for (size_t i = 0; i < lines.size() && i < 5; ++i)
        renderer.drawText(10.0f, kRows[i], lines[i], white, 1.0f, false);
}

// The first four lines are pushed even when a part of them is empty, so each keeps its row in
// draw() and the optional fifth comes last.
std::vector<std::wstring> PlayingDebugText::lines(const Snapshot& s) {
    std::vector<std::wstring> out;
    const glm::ivec3 cell = cellOf(s.camera);
    out.push_back(formatWide(kLineChars,
                             L"Camera: (%.2fx, %.2fy, %.2fz, %.3f Phi, %.3f Theta)   CameraCell: (%d, %d, %d)   "
                             L"SoundAmbient: %ls  WorldSeed: %u  FPS: %.1f  NetIn: %d",
                             s.camera.x, s.camera.y, s.camera.z, double(s.pitch), double(s.yaw), cell.x, cell.y, cell.z,
                             s.ambient.c_str(), s.seed, double(s.fps), s.netIn));
    const wchar_t* note = s.outOfRange ? L"Survival Out of Range" : L"";
    out.push_back(formatWide(kLineChars,
                             L"HitLoc: (%.2fx, %.2fy, %.2fz)    HitCell: (%d, %d, %d)    HitBlock: (%d, %d, %d)     "
                             L"HitNormal: (%.2fx, %.2fy, %.2fz)   AO: %d  WO: %d  %ls",
                             s.hitPosition.x, s.hitPosition.y, s.hitPosition.z, s.hitCell.x, s.hitCell.y, s.hitCell.z,
                             s.hitBlock.x, s.hitBlock.y, s.hitBlock.z, double(s.hitNormal.x), double(s.hitNormal.y),
                             double(s.hitNormal.z), s.placedObjects, s.unplacedObjects, note));
    // The biome part is formatted on its own and then passed as an argument, so its percent signs
    // are not read as format codes again. A single share is written as 100 without looking at its
    // percent.
    std::wstring biome;
    if (s.biomes.size() >= 2)
        biome = formatWide(kLineChars, L"Biome: %d%% %ls / %ls, %d%% %ls / %ls", s.biomes[0].percent,
                           s.biomes[0].name.c_str(), s.biomes[0].detail.c_str(), s.biomes[1].percent,
                           s.biomes[1].name.c_str(), s.biomes[1].detail.c_str());
    else if (s.biomes.size() == 1)
        biome = formatWide(kLineChars, L"Biome: 100%% %ls / %ls", s.biomes[0].name.c_str(), s.biomes[0].detail.c_str());
    out.push_back(formatWide(kLineChars,
                             L"%ls     SceneSize: %d, ReqSize: %d, CompSize: %d     CellCount: %d     PolyCount: %d",
                             biome.c_str(), s.sceneSize, s.requested, s.completed, s.drawnCells, s.drawnTriangles));
    out.push_back(formatWide(kLineChars,
                             L"MorphModelCount: %d, InstanceVertsCount: %d, SubmeshMorphsLastFrame: %d, "
                             L"MorphedVertsLastFrame: %d",
                             s.morphModels, s.instanceVertices, s.submeshMorphs, s.morphedVertices));
    if (s.aimedAtObject)
        out.push_back(formatWide(kLineChars, L"HitObj: %ls  HitObjLoc: (%g, %g, %g)", s.aimedName.c_str(),
                                 s.aimedPosition.x, s.aimedPosition.y, s.aimedPosition.z));
    return out;
}

// ---- action rows

namespace {

DebugOutput* debugTextLog() {
    return DebugOutput::getInstance();
}

}  // namespace

void PlayingDebugText::toggleRoughVolumesRow(PlayingActionScope& s, bool) {
    if (s.session)
        s.session->getPhysicsWorld().toggleRoughVolumes(true);
}

void PlayingDebugText::toggleFineVolumesRow(PlayingActionScope& s, bool) {
    if (s.session)
        s.session->getPhysicsWorld().toggleFineVolumes(true);
}

void PlayingDebugText::toggleOnScreenRow(PlayingActionScope& s, bool) {
    Shown& d = s.debug;
    d.onScreen = !d.onScreen;
    // Turning the screen text on turns the log text off and sets measuring to four times a second.
    // Turning it off leaves inLog alone, which is false by then, as the two handlers clear each
    // other's flag.
    if (d.onScreen) {
        d.inLog = false;
        d.interval = 0.25;
    }
    s.hud.setDebugTextShown(d.onScreen);
}

void PlayingDebugText::toggleInLogRow(PlayingActionScope& s, bool) {
    Shown& d = s.debug;
    d.inLog = !d.inLog;
    debugTextLog()->printChannelPriority(
        eDebugChannelSystem, ePriorityInfo,
        d.inLog ? L"--- Debug Console Text: ON ---\n" : L"--- Debug Console Text: OFF ---\n");
    // From text on screen, one press moves it to the log and a second turns both off; turning the
    // log off does not bring the screen text back.
    if (d.inLog) {
        d.onScreen = false;
        s.hud.setDebugTextShown(false);
        d.interval = 1.0;
    }
}

void PlayingDebugText::reloadAssetsRow(PlayingActionScope& s, bool) {
    debugTextLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"** Reload Assets Requested.\n");
    try {
        // Script content reloads into the new interpreter only; when that
        // did not start, the old scripts and their content stay.
        IScriptHost* scripts = s.globals.scriptingEngine;
        // A missing scripting engine counts as started, so content still reloads without one.
        // reload() has to run first, because a false result skips the content folder.
        const bool scriptsStarted = !scripts || scripts->reload();
        if (ContentManager* content = s.globals.contentManager; content && scriptsStarted)
            content->reloadFolder(content->getRoot());
    } catch (const std::exception& e) {
        // The failure ends in the log, so a broken asset does not carry its exception out of the
        // key handler.
        debugTextLog()->printChannelPriorityA(eDebugChannelSystem, ePriorityError, "Reloading assets failed: %s\n",
                                              e.what());
    }
}

void PlayingDebugText::reloadObjectsRow(PlayingActionScope& s, bool) {
    debugTextLog()->printChannelPriority(eDebugChannelSystem, ePriorityInfo, L"** Reloading Objects File.\n");
    if (s.session)
        s.session->getGameObjects().reloadGameObjects();
}

void PlayingDebugText::toggleWireframeRow(PlayingActionScope& s, bool) {
    if (!s.view)
        return;
    Renderer& renderer = s.view->getRenderer();
    renderer.wireframe = !renderer.wireframe;
    debugTextLog()->printChannelPriority(eDebugChannelRendering, ePriorityInfo, L"** Wireframe Toggled %s.\n",
                                   renderer.wireframe ? L"ON" : L"OFF");
}

void PlayingDebugText::toggleMouseRow(PlayingActionScope& s, bool) {
    if (InputSystem* in = s.input) {
        if (in->mouseCaptured)
            in->releaseMouse();
        else
            in->captureMouse();
    }
}

void PlayingDebugText::togglePostProcessingRow(PlayingActionScope& s, bool) {
    // The panel toggles even without an input system. Closing it captures the mouse whether or not
    // it was captured before the panel opened.
    const bool shown = s.hud.postProcessing.toggle();
    if (InputSystem* in = s.input) {
        if (shown)
            in->releaseMouse();
        else
            in->captureMouse();
    }
}

void PlayingDebugText::toggleGenerationRow(PlayingActionScope& s, bool) {
    if (s.session && s.session->getTerrain())
        s.session->getTerrain()->toggleGeneration(true);
}

void PlayingDebugText::toggleLightingViewRow(PlayingActionScope& s, bool) {
    if (s.view)
        s.view->getRenderer().toggleLightingViewMode(true);
}

void PlayingDebugText::placeLightRow(PlayingActionScope& s, bool) {
    if (!s.view || !s.session)
        return;
    const PhysicsWorld& physics = s.session->getPhysicsWorld();
    s.view->getRenderer().getLightManager().placeLightAtHit(true, physics.hitPoint, physics.hitNormal);
}

void PlayingDebugText::pauseTimeRow(PlayingActionScope& s, bool pressed) {
    if (WorldTimer* clock = s.globals.worldTimer)
        clock->togglePause(pressed);
}

void PlayingDebugText::reloadSkyRow(PlayingActionScope& s, bool pressed) {
    if (s.view)
        s.view->reloadSky(pressed);
}

void PlayingDebugText::reloadParticlesRow(PlayingActionScope& s, bool pressed) {
    if (s.view)
        s.view->reloadParticles(pressed);
}

void PlayingDebugText::damageSelfRow(PlayingActionScope& s, bool) {
    if (Player* body = s.body) {
        // The amounts cancel, so the row runs a loss and then a gain without asking for a net
        // change.
        body->modifyHealth(-1.0f, body);
        body->modifyHealth(1.0f, body);
    }
}

void PlayingDebugText::damageStaminaRow(PlayingActionScope& s, bool) {
    if (s.body)
        s.body->modifyStamina(-10.0f, true, 1.0);
}

void PlayingDebugText::damageToolRow(PlayingActionScope& s, bool) {
    Player* body = s.body;
    if (!body)
        return;
    // In creative mode the key first changes the game mode, so that the setting is in place when
    // the HUD is applied. The seat is told even if there is no config to write to.
    if (s.creative) {
        if (GameConfig* config = s.globals.gameConfig)
            config->gameMode = 1;
        s.seat.applyGameModeHUD();
    }
    body->modifyEnergy(100.0f);
    // The wear is the tool's own loss, so a tool with a loss of 2 gets -2. A true result empties
    // the hand slot; the wear comes first in the test, so it counts even when the HUD has no slot.
    if (EquipableObject* tool = body->heldItem)
        if (tool->modifyDurability(-tool->durabilityLossOnCorrect, true) && s.hud.handSlot)
            s.hud.handSlot->deleteItem();
}
