// Object lists at world sizes, and the aiming ray over a populated world.
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "gameplay/Character.h"
#include "gameplay/CharacterController.h"
#include "gameplay/CraftObject.h"
#include "gameplay/CraftingRecipe.h"
#include "gameplay/CraftingSystem.h"
#include "gameplay/GameObjectContainer.h"
#include "gameplay/GameObjectNoPhysics.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/GameplayServices.h"
#include "gameplay/IObjectModel.h"
#include "gameplay/PhysicsWorld.h"
#include "render/NullDebugLines.h"
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <btBulletDynamicsCommon.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// The lists only file and search here: no service is asked for.
const GameplayServices noServices;

struct PathModel : IObjectModel {
    explicit PathModel(std::wstring p, eModelKind k) : path(std::move(p)), kind(k) {}
    void update() override {}
    void buildTextureArrays() override {}
    eModelKind getModelKind() const override { return kind; }
    std::wstring getPath() const override { return path; }
    btConvexHullShape* getCollisionHull() const override { return nullptr; }
    btBvhTriangleMeshShape* getCollisionMesh() const override { return nullptr; }
    glm::vec3 getAttachmentPoint(const std::wstring&) const override { return glm::vec3(0.0f); }
    ModelBounds getBounds() const override { return {}; }
    std::wstring path;
    eModelKind kind;
};

// Builds `count` objects that share 40 models and owns both. The objects hold bare pointers to the
// models and the benchmarks' lists are handed bare pointers to the objects, so a World has to
// outlive each list filled from it.
struct World {
    explicit World(int count) {
        for (int m = 0; m < 40; ++m)
            models.push_back(std::make_unique<PathModel>(L"Models/m" + std::to_wstring(m) + L".obj",
                                                         m % 3 == 0 ? eModelKindAnimated : eModelKindStatic));
        for (int i = 0; i < count; ++i) {
            auto o = std::make_unique<GameObjectNoPhysics>();
            o->model = models[i % models.size()].get();
            o->modelPath = o->model->getPath();
            // Rows of 100 along x, one unit apart: object 250 stands at x 50, z 2. 10,000 objects
            // fill 100 rows and 40,000 fill 400.
            o->setPosition({double(i % 100), 0.0, double(i / 100)});
            objects.push_back(std::move(o));
        }
    }
    // Declared before objects so that it is destroyed after them: members go in reverse order, and
    // each object points at a model.
    std::vector<std::unique_ptr<PathModel>> models;
    std::vector<std::unique_ptr<GameObjectNoPhysics>> objects;
};

// Filling a world list (a world loading its cells' objects).
void ContainerFill(benchmark::State& state) {
    World world(int(state.range(0)));
    for (auto _ : state) {
        // A new list each round, so the cost of growing from empty is measured too.
        GameObjectContainer list(noServices);
        for (auto& o : world.objects)
            list.addGameObject(o.get());
        benchmark::DoNotOptimize(list.size());
        state.PauseTiming();
        list.clear(false, false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ContainerFill)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// A cell of 100 objects unloading from a full world list, one at a time.
void ContainerRemoveCell(benchmark::State& state) {
    World world(int(state.range(0)));
    GameObjectContainer list(noServices);
    for (auto& o : world.objects)
        list.addGameObject(o.get());
    // The cell comes from the middle of the filing order: with 10,000 objects it is 5000 to 5099,
    // the whole grid row z = 50.
    const size_t first = world.objects.size() / 2;
    for (auto _ : state) {
        for (size_t i = first; i < first + 100; ++i)
            list.removeGameObject(world.objects[i].get(), false);
        state.PauseTiming();
        // Puts the same hundred back off the clock, so each round starts from the full count
        // again.
        for (size_t i = first; i < first + 100; ++i)
            list.addGameObject(world.objects[i].get());
        state.ResumeTiming();
    }
    list.clear(false, false);
}
BENCHMARK(ContainerRemoveCell)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

// The search circle covers the same grid spots at both world sizes: 109 lie inside radius 6 and 4
// exactly on it. More time at 40,000 objects therefore comes from the longer list, not from more
// hits.
void ContainerSearchRadius(benchmark::State& state) {
    World world(int(state.range(0)));
    GameObjectContainer list(noServices);
    for (auto& o : world.objects)
        list.addGameObject(o.get());
    GameObjectContainer::ObjectList found;
    for (auto _ : state) {
        found.clear();
        list.findObjectsInRadius(found, {50, 0, 50}, 6.0f);
        benchmark::DoNotOptimize(found.data());
    }
    list.clear(false, false);
}
BENCHMARK(ContainerSearchRadius)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

// One aiming ray over a floor of 32 x 32 cell-sized boxes with scattered bodies.
void AimRay(benchmark::State& state) {
    // EngineGlobals keeps the address of this local, so the instance is destroyed at the end of
    // the function while config still exists.
    GameConfig config(GameConfig::DefaultsOnly{});
    EngineGlobals::getInstance()->gameConfig = &config;
    PhysicsWorld::AimInputs aim;
    // From height 8 the ray reaches the floor's top at y = 0 after 8 / 0.9 = 8.89 direction
    // lengths, near x and z 50003.17. The crates of that cell end at z = 50000.5, so it passes
    // them by and meets the floor with or without crates.
    aim.cameraPosition = {50000.5, 8, 50000.5};
    aim.viewDirection = {0.3f, -0.9f, 0.3f};
    NullDebugLines lines;
    auto physics = std::make_unique<PhysicsWorld>(lines);
    btBoxShape cell(btVector3(16, 16, 16));
    btBoxShape crate(btVector3(0.5, 0.5, 0.5));
    // The boxes are 32 wide with centres 32 apart, so they join into a floor from 49488 to 50512
    // on x and z. Centres at y -16 with half-height 16 put the top at 0.
    for (int x = 0; x < 32; ++x)
        for (int z = 0; z < 32; ++z) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(50000 - 512 + x * 32 + 16, -16, 50000 - 512 + z * 32 + 16));
            // Zero mass makes a body static in Bullet. The floor bodies share one shape and the
            // crates another.
            physics->addRigidBody(new btRigidBody(0, new btDefaultMotionState(t), &cell));
            for (int k = 0; k < int(state.range(0)); ++k) {
                t.setOrigin(btVector3(50000 - 512 + x * 32 + k % 32, 0.5, 50000 - 512 + z * 32 + k / 32));
                physics->addRigidBody(new btRigidBody(0, new btDefaultMotionState(t), &crate));
            }
        }
    // A trial cast before timing: after SkipWithError the timed loop runs no rounds, while the
    // cleanup below it still happens.
    physics->castAimRay(aim);
    if (!physics->hit)
        state.SkipWithError("the ray hit nothing");
    for (auto _ : state) {
        physics->castAimRay(aim);
        benchmark::DoNotOptimize(physics->hitPoint);
    }
    // The two box shapes were declared after physics and would be destroyed before it, so the
    // world that uses them is dropped by hand first.
    physics.reset();
    EngineGlobals::destroyInstance();
}
BENCHMARK(AimRay)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

// 200 characters walking in circles over rolling ground (a triangle mesh
// of 128 by 128 quads, as a terrain cell's mesh is) for 10 s of simulated
// time: the cost of one physics step with their controllers.
void CharactersWalking(benchmark::State& state) {
    const int count = int(state.range(0));
    NullDebugLines lines;
    EngineGlobals* globals = EngineGlobals::getInstance();
    double stepMs = 0.0;
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto physics = std::make_unique<PhysicsWorld>(lines);
        globals->physicsWorld = physics.get();
        GameplayServices world;
        world.physics = physics.get();
        auto objects = std::make_unique<GameObjectSystem>(world);
        world.objects = objects.get();
        btTriangleMesh triangles;
        auto height = [](int x, int z) { return 2.0 * std::sin(x * 0.1) * std::cos(z * 0.1); };
        for (int x = 0; x < 128; ++x)
            for (int z = 0; z < 128; ++z) {
                // b and c are the ends of the diagonal both triangles share, and the two wind the
                // same way. Neighbouring quads compute their common corners from the same x and z,
                // so the surface has no gaps.
                btVector3 a(x, height(x, z), z), b(x + 1, height(x + 1, z), z), c(x, height(x, z + 1), z + 1),
                    d(x + 1, height(x + 1, z + 1), z + 1);
                triangles.addTriangle(a, b, c);
                triangles.addTriangle(b, d, c);
            }
        btBvhTriangleMeshShape groundShape(&triangles, true);
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &groundShape);
        btRigidBody ground(info);
        physics->addRigidBody(&ground);
        std::vector<std::unique_ptr<Character>> walkers;
        for (int i = 0; i < count; ++i) {
            walkers.push_back(std::make_unique<Character>());
            walkers.back()->services = &world;
            walkers.back()->movementSpeed = walkers.back()->currentSpeed = 0.2f;
            // Twenty to a row, 5.5 apart, with rows 11 apart: walker 199 starts at x 112.5, z 107,
            // still on the 128-wide ground. Height 4 is above the ground's peaks, which reach 2 at
            // most.
            walkers.back()->spawn(glm::dvec3(8 + (i % 20) * 5.5, 4.0, 8 + (i / 20) * 11.0));
        }
        state.ResumeTiming();
        // A separate clock covers just the 600 frames, walker updates included, so ms_per_step is
        // a mean per step while the benchmark's own time is for the whole round.
        auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 600; ++frame) {
            for (int i = 0; i < count; ++i) {
                walkers[i]->yaw = float(frame) * 0.01f + float(i);
                walkers[i]->moveForward();
                walkers[i]->update();
            }
            physics->update(PhysicsWorld::kFixedStep, frame * PhysicsWorld::kFixedStep, PhysicsWorld::AimInputs{});
        }
        auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        stepMs += elapsed;
        steps += 600;
        state.PauseTiming();
        // The bench owns its walkers; the world's list only files them.
        for (auto& walker : walkers)
            objects->worldObjects().removeGameObject(walker.get(), false);
        // Order matters from here: the walkers go while the object system and physics world still
        // exist, the ground leaves the world because it is a local the world must not keep, and
        // the global pointer is cleared before the world it points to is freed.
        walkers.clear();
        objects.reset();
        physics->removeRigidBody(&ground);
        globals->physicsWorld = nullptr;
        physics.reset();
        state.ResumeTiming();
    }
    state.counters["ms_per_step"] = stepMs / double(steps);
}
BENCHMARK(CharactersWalking)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// Looking up what ten offered objects make among 500 recipes; the match is
// the last recipe, so every recipe is tried.
void CraftingLookup(benchmark::State& state) {
    CraftingSystem crafting;
    const int recipes = int(state.range(0));
    for (int r = 0; r < recipes; ++r) {
        auto recipe = std::make_unique<CraftingRecipe>();
        recipe->name = L"Result " + std::to_wstring(r);
        // Recipe 0 needs parts 0, 13 and 26; recipe 499 needs 502, 515 and 528, since 3493 % 997 =
        // 502. As 997 is prime, no two of the 500 recipes share a first part, so no earlier recipe
        // has the last one's three ingredients.
        for (int i = 0; i < 3; ++i)
            recipe->ingredients.push_back(L"Part " + std::to_wstring((r * 7 + i * 13) % 997));
        crafting.addRecipe(std::move(recipe));
    }
    const auto& last = crafting.getRecipes().back()->ingredients;
    std::vector<std::unique_ptr<CraftObject>> owned;
    std::vector<GameObject*> offered;
    for (int i = 0; i < 10; ++i) {
        owned.push_back(std::make_unique<CraftObject>());
        // The first three objects are exactly the last recipe's parts; the other seven, Pebble 3
        // to Pebble 9, are in no recipe.
        owned.back()->name = i < 3 ? last[i] : L"Pebble " + std::to_wstring(i);
        offered.push_back(owned.back().get());
    }
    std::wstring result;
    std::vector<GameObject*> used;
    for (auto _ : state) {
        benchmark::DoNotOptimize(crafting.findRecipe(offered, result, used));
    }
}
BENCHMARK(CraftingLookup)->Arg(500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
