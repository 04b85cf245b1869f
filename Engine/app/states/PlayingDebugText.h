#pragma once
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

struct PlayingActionScope;
class AmbiencePlayer;
class BaseCamera;
class PlayingSession;
class WorldView;
class UIRenderer;

// The lines of the playing state's debug text (F3 on screen, or once a
// second in the log) from what the frame measured. Names come from content
// and are always arguments of the line's format.
class PlayingDebugText {
public:
    struct BiomeShare {
        int percent = 100;
        std::wstring name, detail;
    };
    struct Snapshot {
        glm::dvec3 camera{0.0};
        float pitch = 0.0f, yaw = 0.0f;
        std::wstring ambient;
        uint32_t seed = 0;
        float fps = 0.0f;
        int32_t netIn = 0;

        glm::dvec3 hitPosition{0.0};
        glm::ivec3 hitCell{0}, hitBlock{0};
        glm::vec3 hitNormal{0.0f};
        int32_t placedObjects = 0, unplacedObjects = 0;
        // Horizontal distance from the world centre beyond the survival limit.
        bool outOfRange = false;

        bool aimedAtObject = false;
        std::wstring aimedName;
        glm::dvec3 aimedPosition{0.0};

        std::vector<BiomeShare> biomes;  // one or two
        int32_t sceneSize = 0, requested = 0, completed = 0, drawnCells = 0, drawnTriangles = 0;
        int32_t morphModels = 0, instanceVertices = 0, submeshMorphs = 0, morphedVertices = 0;
    };

    // Beyond this many cells from the world centre the player is out of the
    // survival range.
    static constexpr int32_t kOutOfRangeCells = 5;
    // What the session's world, the view and the ambience show from the
    // camera (all but the frame rate); the session has a terrain.
    static Snapshot snapshot(const PlayingSession& session, const BaseCamera& view, const WorldView* worldView,
                             const AmbiencePlayer* ambience, const glm::dvec3& worldCentre);
    // The lines at the top left of the screen, the fifth (the aimed
    // object) under the four others; inside the renderer's frame.
    static void draw(UIRenderer& renderer, const std::vector<std::wstring>& lines);
    // Lines 1 to 4, then a fifth naming the aimed object when there is one.
    static std::vector<std::wstring> lines(const Snapshot& s);
    // The cell of a world position: each coordinate / 32, toward zero.
    static glm::ivec3 cellOf(const glm::dvec3& position);

    // Where the text goes (at most one of the two) and how often it is
    // measured, in seconds.
    struct Shown {
        bool onScreen = false;
        bool inLog = false;
        double interval = 0.25;
    };

    // ---- action rows: the debug views, the reloads and the test damage.
    static void toggleRoughVolumesRow(PlayingActionScope& scope, bool pressed);
    static void toggleFineVolumesRow(PlayingActionScope& scope, bool pressed);
    static void toggleOnScreenRow(PlayingActionScope& scope, bool pressed);
    static void toggleInLogRow(PlayingActionScope& scope, bool pressed);
    // A failed reload keeps what was loaded.
    static void reloadAssetsRow(PlayingActionScope& scope, bool pressed);
    static void reloadObjectsRow(PlayingActionScope& scope, bool pressed);
    static void toggleWireframeRow(PlayingActionScope& scope, bool pressed);
    static void toggleMouseRow(PlayingActionScope& scope, bool pressed);
    // The tuning panel: the mouse is free to drag its sliders while it shows.
    static void togglePostProcessingRow(PlayingActionScope& scope, bool pressed);
    static void toggleGenerationRow(PlayingActionScope& scope, bool pressed);
    static void toggleLightingViewRow(PlayingActionScope& scope, bool pressed);
    static void placeLightRow(PlayingActionScope& scope, bool pressed);
    static void pauseTimeRow(PlayingActionScope& scope, bool pressed);
    static void reloadSkyRow(PlayingActionScope& scope, bool pressed);
    static void reloadParticlesRow(PlayingActionScope& scope, bool pressed);
    static void damageSelfRow(PlayingActionScope& scope, bool pressed);
    static void damageStaminaRow(PlayingActionScope& scope, bool pressed);
    // Wears the held tool as survival would (and turns survival on).
    static void damageToolRow(PlayingActionScope& scope, bool pressed);
};
