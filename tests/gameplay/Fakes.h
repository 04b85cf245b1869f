/*
 * Replaces the engine's models, sound, camera, terrain, player, scripts and drawing with small
 * recorders, so that gameplay code can run in a test without the real ones. A test sets public
 * fields to decide what a fake answers, runs the code, then reads the calls the fake wrote down.
 * The fixture owns one of each fake except the model, and puts the addresses of most of them into
 * a single service record. An object reaches them once its services pointer is set to that record.
 * The process-wide engine and log instances are shared state, so the fixture destroys them after
 * each test.
 */
#pragma once
#include "core/DebugOutput.h"
#include "support/LogCapture.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "gameplay/GameObject.h"
#include "gameplay/GameplayServices.h"
#include "render/ICameraView.h"
#include "render/ICursorRenderer.h"
#include "render/IDebugLines.h"
#include "gameplay/ILoadingProgress.h"
#include "render/IModelRenderers.h"
#include "network/client/INetworkNames.h"
#include "gameplay/IObjectModel.h"
#include "gameplay/IPlayerView.h"
#include "gameplay/IScriptContent.h"
#include "sound/ISoundService.h"
#include "world/terrain/ITerrainLink.h"
#include "render/ITextureArrayFactory.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A model of a box: hull and triangle mesh when asked for, fixed bounds and
// attachment points.
class FakeModel : public IObjectModel {
public:
    explicit FakeModel(std::wstring path = L"Models/box.obj", eModelKind kind = eModelKindStatic)
        : path(std::move(path)), kind(kind) {}
    // Returns a new model held by a raw pointer, so the caller must hand it to an owner or delete
    // it. Hull and triangles are built each time; without withMesh the collision mesh stays null,
    // as for a model that has only a hull.
    static FakeModel* box(glm::vec3 center, glm::vec3 half, bool withMesh = true) {
        auto* m = new FakeModel();
        m->hull = std::make_unique<btConvexHullShape>();
        m->triangles = std::make_unique<btTriangleMesh>();
        btVector3 c[8];
        // The three low bits of the index choose the side on x, y and z. Corner 5 is binary 101,
        // so it lies at +x, -y, +z of the centre. The face table below relies on this numbering.
        for (int i = 0; i < 8; ++i)
            c[i] = btVector3(center.x + ((i & 1) ? half.x : -half.x), center.y + ((i & 2) ? half.y : -half.y),
                             center.z + ((i & 4) ? half.z : -half.z));
        // Passing false puts off the bounding box update for each point; the single recalculation
        // after the loop brings the box up to date, and without it the hull would keep stale
        // bounds.
        for (auto& p : c)
            m->hull->addPoint(p, false);
        m->hull->recalcLocalAabb();
        // Two triangles for each of the six sides, as corner indices. The first pair, 0 1 3 and 0
        // 3 2, uses the corners without bit 4 and so covers the -z side.
        const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                  {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
        for (auto& f : faces)
            m->triangles->addTriangle(c[f[0]], c[f[1]], c[f[2]]);
        // Bullet's mesh shape keeps a pointer to the triangles instead of copying them, so the
        // model has to hold on to both.
        if (withMesh)
            m->mesh = std::make_unique<btBvhTriangleMeshShape>(m->triangles.get(), true);
        m->bounds.center = center;
        m->bounds.halfExtents = half;
        // The sphere reaches the corners: half extents of 1, 2 and 2 give a radius of 3.
        m->bounds.radius = glm::length(half);
        return m;
    }

    void update() override { ++updates; }
    void buildTextureArrays() override { ++textureBuilds; }
    eModelKind getModelKind() const override { return kind; }
    std::wstring getPath() const override { return path; }
    btConvexHullShape* getCollisionHull() const override { return hull.get(); }
    btBvhTriangleMeshShape* getCollisionMesh() const override { return mesh.get(); }
    // An unknown name gives the zero vector, which a caller can't tell from a point placed at the
    // origin.
    glm::vec3 getAttachmentPoint(const std::wstring& name) const override {
        auto it = attachments.find(name);
        return it == attachments.end() ? glm::vec3(0.0f) : it->second;
    }
    ModelBounds getBounds() const override { return bounds; }

    std::wstring path;
    eModelKind kind;
    int updates = 0;
    int textureBuilds = 0;
    ModelBounds bounds;
    std::map<std::wstring, glm::vec3> attachments;
    std::unique_ptr<btConvexHullShape> hull;
    // Must stay declared before the mesh: members are destroyed in reverse order, so the mesh goes
    // while the triangles it points to still exist.
    std::unique_ptr<btTriangleMesh> triangles;
    std::unique_ptr<btBvhTriangleMeshShape> mesh;
};

// Plays the names a test has listed and refuses the others, so both the success and the failure
// path of a caller can be driven.
struct FakeSound : ISoundService {
    struct Play {
        std::wstring name;
        glm::dvec3 position;
        float minDistance, maxDistance;
        bool looping;
    };
    // A refused name leaves no entry in plays, so the list holds successful calls alone. The
    // unnamed vector argument is dropped and can't be checked afterwards.
    bool play3D(const std::wstring& name, const glm::dvec3& position, const glm::vec3&, float minDistance,
                float maxDistance, bool looping) override {
        if (known.count(name) == 0)
            return false;
        plays.push_back({name, position, minDistance, maxDistance, looping});
        return true;
    }
    // Only the presence of a key counts; the number stored with it is not read.
    std::map<std::wstring, int> known;
    std::vector<Play> plays;
};

struct FakeCamera : ICameraView {
    glm::dvec3 getPosition() const override { return position; }
    glm::vec3 getViewDirection() const override { return direction; }
    glm::dvec3 position{0.0};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
};

// Keeps additions and removals in one list, so a test can check their order against each other as
// well as their content.
struct FakeTerrain : ITerrainLink {
    struct Call {
        bool add;
        // Kept for comparing addresses. The object may have been deleted since the call, so it
        // should not be followed without knowing that it still lives.
        GameObject* object;
        bool announce;
        glm::quat rotation;  // the object's as it was handed over
    };
    // The rotation is copied at the moment of the call, because reading it later through the
    // pointer would show any turn made after the handover.
    void addPlacedObject(GameObject* o, bool announce) override { calls.push_back({true, o, announce, o->getRotation()}); }
    void removePlacedObject(GameObject* o, bool announce) override {
        calls.push_back({false, o, announce, o->getRotation()});
    }
    std::vector<Call> calls;
};

// Every pointer starts null, which stands for a player with no object, no body and empty hands; a
// test sets just those it needs.
struct FakePlayer : IPlayerView {
    GameObject* getPlayerObject() const override { return player; }
    const btCollisionObject* getCollisionObject() const override { return collisionObject; }
    GameObject* getHeldObject() const override { return heldObject; }
    GameObject* getHeldItem() const override { return heldItem; }
    GameObject* player = nullptr;
    const btCollisionObject* collisionObject = nullptr;
    GameObject* heldObject = nullptr;
    GameObject* heldItem = nullptr;
};

// What the playing state hands the physics world each frame.
struct FakePlayingState {
    glm::ivec3 grid{1};
    bool showCursor = true;
};

// Reports every script file as loaded and gives out made-up function handles, keeping the
// requested names in order.
struct FakeScripts : IScriptContent {
    bool loadScriptFile(const std::string& path) override {
        files.push_back(path);
        return true;
    }
    // The name is stored before the handle is picked, so the first request gets handles[1], the
    // second handles[2] and the eighth wraps round to handles[0]. A request for "missing" returns
    // null but still uses up a number. From the ninth request on, handles repeat and no longer
    // tell functions apart.
    CaldrithFunction* loadFunction(const std::string& name) override {
        functions.push_back(name);
        if (name == "missing")
            return nullptr;
        // Stand-ins: the objects only keep and compare the pointer.
        return reinterpret_cast<CaldrithFunction*>(&handles[functions.size() % 8]);
    }
    std::vector<std::string> files;
    std::vector<std::string> functions;
    char handles[8] = {};
};

struct FakeLoading : ILoadingProgress {
    void showProgress(const std::wstring& text) override { lines.push_back(text); }
    std::vector<std::wstring> lines;
};

struct FakeNetwork : INetworkNames {
    std::wstring getPortabilityName(int typeId) const override {
        auto it = names.find(typeId);
        return it == names.end() ? std::wstring() : it->second;
    }
    std::map<int, std::wstring> names;
};

// Records each renderer call as "kind:path:count[:held]".
struct FakeRenderers : IModelRenderers {
    // Names just the first object's model and the size of the group, so a mixed group looks like a
    // uniform one. Three objects led by "a.obj" give "a.obj:3", and an empty group gives "-".
    static std::wstring describe(const std::vector<GameObject*>& objects) {
        return objects.empty() ? L"-" : objects.front()->modelPath + L":" + std::to_wstring(objects.size());
    }
    void renderStatic(const std::vector<GameObject*>& o) override { calls.push_back(L"static:" + describe(o)); }
    void renderStaticShadows(const std::vector<GameObject*>& o) override { calls.push_back(L"shadow:" + describe(o)); }
    void renderAnimated(const std::vector<GameObject*>& o, bool held) override {
        calls.push_back(L"animated:" + describe(o) + (held ? L":held" : L""));
    }
    void renderMorph(const std::vector<GameObject*>& o, bool held) override {
        calls.push_back(L"morph:" + describe(o) + (held ? L":held" : L""));
    }
    void renderMorphGroup(const std::vector<GameObject*>& o, bool held) override {
        calls.push_back(L"morphgroup:" + describe(o) + (held ? L":held" : L""));
    }
    std::vector<std::wstring> calls;
};

// Builds an array only when every slice names a file (not a bare folder).
struct FakeTextureArrays : ITextureArrayFactory {
    struct Array : IGpuTextureArray {
        std::vector<std::wstring> paths;
    };
    // The request is noted before the paths are checked, so refused ones are recorded too. An
    // empty list has no bad slice and still yields an array.
    std::unique_ptr<IGpuTextureArray> create(const std::vector<std::wstring>& paths, int format,
                                             int nullKind) override {
        requests.push_back({paths, format, nullKind});
        for (const auto& p : paths)
            if (p.empty() || p.back() == L'/')
                return nullptr;
        auto a = std::make_unique<Array>();
        a->paths = paths;
        return a;
    }
    struct Request {
        std::vector<std::wstring> paths;
        int format, nullKind;
    };
    std::vector<Request> requests;
};

struct FakeDebugLines : IDebugLines {
    void addLine(const glm::dvec3&, const glm::dvec3&) override { ++lines; }
    void setMaxLineDistance(float d) override { maxLineDistance = d; }
    int lines = 0;
    // Stays negative until a distance is set, which lets a test see whether the call was made.
    float maxLineDistance = -1.0f;
};

struct FakeCursor : ICursorRenderer {
    void drawCube(const CursorCubeParams& p, void*) override { draws.push_back(p); }
    std::vector<CursorCubeParams> draws;
};

// Engine records with defaults, every service a fake, the log captured.
class GameplayFixture : public ::testing::Test {
protected:
    // The log capture is declared before the configuration and so already exists when this body
    // first touches the debug output.
    GameplayFixture() : config(GameConfig::DefaultsOnly{}) {
        // Decoration is switched off so that tests can compare messages by their bare text.
        DebugOutput::getInstance()->setDecoration(false, false);
        globals = EngineGlobals::getInstance();
        globals->gameConfig = &config;
        // The record holds plain pointers to members of this fixture, so nothing that uses it may
        // outlive the test. Texture arrays, debug lines, cursor and playing state are not entered
        // here; a test passes those on itself.
        services.sound = &sound;
        services.camera = &camera;
        services.terrain = &terrain;
        services.player = &player;
        services.scripts = &scripts;
        services.loading = &loading;
        services.network = &network;
        services.modelRenderers = &renderers;
    }
    // A destructor's body runs before the members are destroyed, so the configuration and the log
    // capture still exist while the two process-wide instances go. The next test then starts with
    // new ones.
    ~GameplayFixture() override {
        EngineGlobals::destroyInstance();
        DebugOutput::destroyInstance();
    }
    int countLog(const std::wstring& text) const { return log.count(text); }

    LogCapture log;
    GameConfig config;
    EngineGlobals* globals = nullptr;
    GameplayServices services;
    FakeSound sound;
    FakeCamera camera;
    FakeTerrain terrain;
    FakePlayer player;
    FakePlayingState playingState;
    FakeScripts scripts;
    FakeLoading loading;
    FakeNetwork network;
    FakeRenderers renderers;
    FakeTextureArrays textureArrays;
    FakeDebugLines debugLines;
    FakeCursor cursor;
};
