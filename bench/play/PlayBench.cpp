// Frames of the playing state in a loaded world, through the window, GL
// device, renderer, HUD renderer, script host and state the client itself
// uses (run it under Xvfb: llvmpipe). Each run prints frames per second, the
// CPU of the whole process per frame and the cores it kept busy, the main
// thread's time per frame split into the state's update (its Process
// without the terrain's step), terrain insertion (the terrain's step:
// finished cells inserted, changes applied) and render (its Render, which
// presents), and per pass the device's time from timestamp queries read
// back frames later (the frame is never drained to be measured) beside the
// main thread's own CPU and wall time.
//
// The runs: the player standing, the player walking a wide circle (the
// forward key held, the view turning; the physics steps at most a few
// fixed steps a frame, so a slow frame walks a shorter way), and remote
// players: loopback clients of the in-process host that join like any
// player and, from a thread of their own, send a player update ten times a
// second while walking circles around the spawn, so their updates reach the
// state through the host's relay and the client's network thread whatever
// the frame rate. Sound stays silent, as a client without a device.
//
//   play_bench [frames per run, default 300] [remote players, default 8]
//              [window size, default 1280x720]
//   play_bench lights [seconds]: no measurement; a torch and a campfire are
//     placed in view at midnight and the scene keeps being drawn for the
//     seconds given (default 60), for a screenshot of their light.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <glm/geometric.hpp>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/states/GameCommands.h"
#include "app/states/GameStateLoading.h"
#include "app/states/GameStatePlaying.h"
#include "app/session/PlayingSession.h"
#include "app/states/WindowManager.h"
#include "core/ContentManager.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/FrameRateCalculator.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include "environment/WorldTimer.h"
#include "gameplay/GameObjectSystem.h"
#include "gameplay/PlaceableObject.h"
#include "network/client/Vessan.h"
#include "network/server/VessanCore.h"
#include "world/saves/WorldManager.h"
#include "render/BackBuffer.h"
#include "render/D3DGlobals.h"
#include "render/ShaderManager.h"
#include "render/Renderer.h"
#include "render/Text.h"
#include "scripting/ScriptingEngine.h"
#include "sound/SoundSystem.h"
#include "ui/UIGpuRenderer.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"
#include "world/terrain/Terrain.h"
#include "Platform/GL/HlslCompileServer.h"
#include "Platform/Window/PlatformWindow.h"
#include "bench/support/FramePasses.h"
#include "bench/support/GpuPassTimes.h"
#include "tests/support/RawKey.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace Pallidor;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The playing state with its terrain step timed.
class TimedPlaying : public GameStatePlaying {
public:
    using GameStatePlaying::GameStatePlaying;
    void updateTerrain() override {
        const Clock::time_point start = Clock::now();
        GameStatePlaying::updateTerrain();
        terrainMs += msSince(start);
    }
    double terrainMs = 0.0;
};

// One remote player: a loopback client of the in-process host.
struct Remote {
    std::unique_ptr<Client::Vessan> client;
    std::atomic<bool> joined{false};
};

// The remote players' own machines: each sends ten updates a second while
// walking a circle of radius 6 round the spawn, whatever the frame rate of
// the state, and reads what the host relays to it (its queue would only
// grow otherwise). Runs beside the main thread until stopped.
class Walkers {
public:
    Walkers(std::vector<std::unique_ptr<Remote>>& remotes, const glm::dvec3& centre)
        : remotes(remotes), centre(centre), thread([this] { run(); }) {}
    ~Walkers() {
        stop = true;
        thread.join();
    }
    size_t updatesSent() const { return sent.load(); }

private:
    void run() {
        const Clock::time_point start = Clock::now();
        Clock::time_point next = start;
        while (!stop) {
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            for (size_t i = 0; i < remotes.size(); ++i) {
                Remote& r = *remotes[i];
                r.client->events().drain([&](Client::NetworkEvent& e) {
                    if (std::holds_alternative<Client::ClientSaveDataEvent>(e))
                        r.joined = true;
                });
                if (!r.joined)
                    continue;
                const double angle = t * 0.8 + double(i);
                Common::UDPPlayerUpdatePacket update;
                update.playerId = r.client->getClientId();
                update.position = {centre.x + 6.0 * std::cos(angle), centre.y, centre.z + 6.0 * std::sin(angle)};
                update.moveDirection = {-std::sin(angle), 0.0, std::cos(angle)};
                update.lookYaw = float(angle);
                try {
                    r.client->sendPlayerUpdate(update);
                    ++sent;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "remote update failed: %s\n", e.what());
                }
            }
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
        }
    }

    std::vector<std::unique_ptr<Remote>>& remotes;
    const glm::dvec3 centre;
    std::atomic<bool> stop{false};
    std::atomic<size_t> sent{0};
    std::thread thread;
};

// PLAY_BENCH_SERIAL=1 drains the device at every step, so that each pass's
// CPU over all threads shows what it costs (the rates are then not the
// game's: its passes no longer overlap).
bool serialisedPasses() {
    static const bool on = std::getenv("PLAY_BENCH_SERIAL") && std::string(std::getenv("PLAY_BENCH_SERIAL")) == "1";
    return on;
}

// The machine's load average over the last minute, for the figures.
double loadAverage() {
    double one = -1.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1)
            one = -1.0;
        std::fclose(f);
    }
    return one;
}

struct FrameTimes {
    std::vector<double> update, terrain, render, total;
};

// CPU seconds of every thread of the process (the software device's
// rasterizer and compute threads among them).
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void printRun(const char* title, const FrameTimes& t, double wallSeconds, double cpuSeconds,
              const GpuPassTimes& passes) {
    auto mean = [](const std::vector<double>& v) {
        double s = 0.0;
        for (double x : v)
            s += x;
        return v.empty() ? 0.0 : s / double(v.size());
    };
    auto percentile = [](std::vector<double> v, double p) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
    };
    const size_t frames = t.total.size();
    std::printf("%s (load average %.1f)\n", title, loadAverage());
    std::printf("  %zu frames in %.2f s: %.1f frames per second\n", frames, wallSeconds,
                wallSeconds > 0.0 ? double(frames) / wallSeconds : 0.0);
    std::printf("  CPU of the whole process: %.0f ms per frame (%.1f cores busy)\n",
                frames ? cpuSeconds * 1000.0 / double(frames) : 0.0,
                wallSeconds > 0.0 ? cpuSeconds / wallSeconds : 0.0);
    std::printf("  main thread, ms per frame (mean / median / 95th percentile):\n");
    const struct {
        const char* name;
        const std::vector<double>& values;
    } rows[] = {{"update", t.update}, {"terrain insertion", t.terrain}, {"render", t.render}, {"whole frame", t.total}};
    for (const auto& row : rows)
        std::printf("    %-17s %8.2f %8.2f %8.2f\n", row.name, mean(row.values), percentile(row.values, 0.5),
                    percentile(row.values, 0.95));
    if (passes.getFramesRead() > 0) {
        std::printf("  ms per frame by pass: the device (timestamps of %d frames), the main thread's CPU and its "
                    "wall time:\n",
                    passes.getFramesRead());
        std::printf("    %-44s %8s %8s %8s%s\n", "", "device", "main CPU", "main wall",
                    serialisedPasses() ? "  all CPU" : "");
        const auto device = passes.msPerFrame();
        for (const auto& [name, host] : passes.hostMsPerFrame()) {
            const auto found = device.find(name);
            std::printf("    %-44s %8.2f %8.2f %8.2f", name.c_str(), found != device.end() ? found->second : 0.0,
                        host.cpu, host.wall);
            if (serialisedPasses())
                std::printf(" %8.2f", host.work);
            std::printf("\n");
        }
    }
}

struct Options {
    bool litScene = false;
    double litSeconds = 60.0;
    int framesPerRun = 300;
    int remoteCount = 8;
    int width = 1280;
    int height = 720;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    o.litScene = argc > 1 && std::string(argv[1]) == "lights";
    if (o.litScene) {
        o.litSeconds = argc > 2 ? std::atof(argv[2]) : 60.0;
        o.remoteCount = 0;
        return o;
    }
    if (argc > 1)
        o.framesPerRun = std::max(10, std::atoi(argv[1]));
    if (argc > 2)
        o.remoteCount = std::max(0, std::atoi(argv[2]));
    int w = 0, h = 0;
    if (argc > 3 && std::sscanf(argv[3], "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 8192 && h <= 8192) {
        o.width = w;
        o.height = h;
    }
    return o;
}

// The client's records, the window, the device and the playing state on a
// hosted world of its own, in a scratch folder that goes with it.
class PlayBench {
public:
    explicit PlayBench(const Options& options) : options(options), passes(framePass) {
        passes.setSerialised(serialisedPasses());
    }

    // The log, the configuration and the records every state needs.
    void setUp() {
        log = DebugOutput::getInstance();
        log->setOwnerThread();
        // The game's log goes to a file in the folder the bench starts in, not
        // between the figures.
        log->setDebuggerSink([](const std::wstring&) {});
        // The host's and the clients' lines too: a join that fails says why.
        log->setDropNetworkChannels(false);
        log->openLogFile((fs::current_path() / "play_bench_log.txt").wstring());

        scratch = fs::temp_directory_path() / ("services-play-" + std::to_string(getpid()));
        fs::create_directories(scratch / "saves");
        fs::current_path(scratch);

        globals = EngineGlobals::getInstance();
        auto* config = new GameConfig(GameConfig::DefaultsOnly{});
        config->fallbackDirectory = toWide(std::string(VORRICK_RUN_DIR) + "/Assets");
        config->searchFolders.clear();
        config->saveFolder = toWide((scratch / "saves").string()) + L"/";
        config->windowWidth = options.width;
        config->windowHeight = options.height;
        config->fullscreen = false;
        config->gameMode = 0;
        config->playerName = L"Bench";
        config->autoSaveTime = 600.0f;
        globals->gameConfig = config;
        globals->gameCommands = new GameCommands(config->getAssetPath(L"Data/commands.txt"));
        globals->random = new std::mt19937(7);
        globals->timer = new Timer();
        globals->timer->timeScale = 1.0f;
        globals->timer->start();
        globals->timer->tick();
        globals->frameRateCalculator = new FrameRateCalculator(globals->timer);
        globals->windowManager = new WindowManager();
    }

    // The window, its GL 4.5 device and what draws through it.
    bool openDevice() {
        // Without the compiler no shader loads and the frames are empty: the
        // rate would be a blank window's.
        const std::string compiler = gpu::HlslCompileServer::instance().program();
        if (access(compiler.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "no shader compiler at %s (set VORRICK_HLSLC)\n", compiler.c_str());
            return false;
        }
        WindowManager* wm = globals->windowManager;
        if (!wm->createWindow()) {
            std::fprintf(stderr, "no window (is DISPLAY set?)\n");
            return false;
        }
        window = wm->window();
        d3d = D3DGlobals::getInstance();
        if (!window->createGLContext(4, 5) ||
            !d3d->createDevice([w = window] { w->swapBuffers(); }, wm->clientWidth, wm->clientHeight, false)) {
            std::fprintf(stderr, "no GL 4.5 device\n");
            return false;
        }
        d3d->setViewport(wm->clientWidth, wm->clientHeight);
        d3d->backBuffer = new BackBuffer();
        globals->shaderManager = new ShaderManager(globals->gameConfig->textureFilter);
        globals->text = new Text();
        scripts = new ScriptingEngine();
        globals->scriptingEngine = scripts;
        scripts->start();
        globals->loadingState = new GameStateLoading();
        globals->contentManager = new ContentManager();
        uiRenderer = std::make_unique<UIGpuRenderer>();
        // Constructed and never started: a client without a sound device.
        globals->soundSystem = new SoundSystem();
        initGradientNoise();
        return true;
    }

    // The playing state on a new hosted world open to the remote players.
    bool startWorld() {
        state = new TimedPlaying(*uiRenderer);
        globals->playingState = state;
        state->Initialize();
        PlayingSession::Settings settings;
        settings.mode = PlayingSession::Mode::Hosted;
        settings.playerName = L"Bench";
        settings.worldName = L"Bench World";
        settings.seed = 1234;
        settings.tcpPort = 0;
        settings.maxPlayers = options.remoteCount + 2;
        settings.server.udpPort = 0;
        settings.server.listenAddress = "127.0.0.1";
        settings.server.saveFolder = globals->gameConfig->saveFolder;
        state->setNextSession(settings);
        globals->currentState = state;
        state->Enter();
        if (!state->getSession()) {
            std::fprintf(stderr, "the world did not start\n");
            return false;
        }
        // The same spawn on every run, so that every run sees the same view.
        if (Server::VessanCore* host = state->getSession()->getServerCore())
            host->getWorld().seedSpawnRandom(7);
        return true;
    }

    // Until the world is entered, then a while longer: the cells around the
    // spawn keep arriving, and every run should see the same world.
    bool enterWorld() {
        const Clock::time_point loadStart = Clock::now();
        if (!runUntil([&] { return state->isWorldEntered(); }, 600.0)) {
            std::fprintf(stderr, "the world was not entered\n");
            return false;
        }
        terrain = state->getSession()->getTerrain();
        std::printf("%dx%d window; world entered after %.1f s; %zu cells in the map\n", options.width,
                    options.height, std::chrono::duration<double>(Clock::now() - loadStart).count(),
                    terrain ? terrain->cellCount() : 0);
        runUntil([] { return false; }, 20.0);
        std::printf("%zu cells in the map after settling\n", terrain ? terrain->cellCount() : 0);
        return true;
    }

    void measureStanding() { measure("standing"); }

    // The forward key held and the view turning: a wide circle through
    // cells that come into view as it goes.
    void measureWalking() {
        const glm::dvec3 from = state->getCamera().position;
        sendRawKey(*state, 'W', RI_KEY_MAKE);
        walking = true;
        measure("walking");
        walking = false;
        sendRawKey(*state, 'W', RI_KEY_BREAK);
        std::printf("  walked %.1f m from where the run started\n",
                    glm::length(state->getCamera().position - from));
    }

    bool measureRemotes() {
        if (options.remoteCount == 0)
            return true;
        if (!joinRemotes())
            return false;
        char title[64];
        std::snprintf(title, sizeof(title), "%d remote players moving", options.remoteCount);
        const size_t sentBefore = walkers->updatesSent();
        const Clock::time_point measureStart = Clock::now();
        measure(title);
        const double seconds = std::chrono::duration<double>(Clock::now() - measureStart).count();
        std::printf("  remote players' updates sent to the host: %.1f a second\n",
                    double(walkers->updatesSent() - sentBefore) / seconds);
        return true;
    }

    // Two lights on the ground ahead at midnight, seen from a little above,
    // drawn for the seconds asked.
    bool showLights() {
        GameObjectSystem& objects = state->getSession()->getGameObjects();
        BaseCamera& eye = state->getCamera();
        const glm::dvec3 ahead = glm::normalize(glm::dvec3(eye.forward.x, 0.0, eye.forward.z));
        const glm::dvec3 side(-ahead.z, 0.0, ahead.x);
        const struct {
            const wchar_t* name;
            double along, across;
        } placed[] = {{L"Torch", 4.0, -2.0}, {L"Campfire", 6.0, 2.0}};
        for (const auto& p : placed) {
            auto* object = dynamic_cast<PlaceableObject*>(objects.createGameObject(p.name, true));
            if (!object) {
                std::fprintf(stderr, "no %ls template\n", p.name);
                return false;
            }
            glm::dvec3 at = eye.position + ahead * p.along + side * p.across;
            at.y = terrain->getGenerator().getSurfaceHeight(at.x, at.z);
            object->placeAt(at, false);
            objects.addToWorld(object, false, false);
        }
        eye.pitch = 0.6f;
        if (globals->worldTimer)
            globals->worldTimer->setTime(0.0f);
        state->setClockTime(0.0);
        std::printf("lit scene: %zu objects in the world; drawing for %.0f s\n", objects.worldObjects().size(),
                    options.litSeconds);
        std::fflush(stdout);
        runUntil([] { return false; }, options.litSeconds);
        return true;
    }

    // Everything in the reverse order it was made, the device last.
    void tearDown() {
        walkers.reset();
        for (auto& r : remotes)
            r->client->disconnect();
        remotes.clear();
        if (state) {
            state->Leave();
            globals->currentState = nullptr;
            state->Release();
            delete state;
            globals->playingState = nullptr;
        }
        InputSystem::flushDeferred();
        uiRenderer.reset();
        delete globals->loadingState;
        globals->loadingState = nullptr;
        delete globals->soundSystem;
        globals->soundSystem = nullptr;
        if (scripts)
            scripts->shutdown();
        globals->scriptingEngine = nullptr;
        delete scripts;
        delete globals->contentManager;
        globals->contentManager = nullptr;
        delete globals->shaderManager;
        globals->shaderManager = nullptr;
        delete globals->text;
        globals->text = nullptr;
        if (d3d) {
            delete d3d->backBuffer;
            d3d->backBuffer = nullptr;
            d3d->release();
            D3DGlobals::destroyInstance();
        }
        if (window)
            window->deleteGLContext();
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(scratch, ec);
    }

private:
    void frame(FrameTimes* times) {
        MSG msg;
        while (window->peekMessage(msg))
            window->dispatchMessage(msg);
        log->flushQueue();
        globals->timer->tick();
        globals->frameRateCalculator->update();
        // Until they walk, the remote players' events are read here.
        if (!walkers)
            for (auto& r : remotes)
                r->client->events().drain([&](Client::NetworkEvent& e) {
                    if (std::holds_alternative<Client::ClientSaveDataEvent>(e))
                        r->joined = true;
                });
        // A quarter turn in about ten seconds: the walk bends into a circle.
        if (walking)
            state->onMouseMove(float(std::min(globals->timer->getDelta(), 0.5) * 30.0), 0.0f);
        state->terrainMs = 0.0;
        const Clock::time_point start = Clock::now();
        state->Process();
        const double processMs = msSince(start);
        Renderer* renderer = globals->renderer;
        if (renderer)
            renderer->setRecorder(&passes);
        passes.beginFrame("frame start");
        const Clock::time_point renderStart = Clock::now();
        state->Render();
        const double renderMs = msSince(renderStart);
        passes.endFrame();
        if (renderer && renderer == globals->renderer)
            renderer->setRecorder(nullptr);
        InputSystem::flushDeferred();
        if (times) {
            times->terrain.push_back(state->terrainMs);
            times->update.push_back(processMs - state->terrainMs);
            times->render.push_back(renderMs);
            times->total.push_back(msSince(start));
        }
    }

    bool runUntil(const std::function<bool()>& done, double seconds) {
        const Clock::time_point giveUp =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!done()) {
            if (Clock::now() > giveUp)
                return false;
            frame(nullptr);
        }
        return true;
    }

    void measure(const char* title) {
        for (int i = 0; i < 30; ++i)
            frame(nullptr);
        FrameTimes times;
        passes.reset();
        const Clock::time_point start = Clock::now();
        const double cpuStart = processCpuSeconds();
        for (int i = 0; i < options.framesPerRun; ++i)
            frame(&times);
        printRun(title, times, std::chrono::duration<double>(Clock::now() - start).count(),
                 processCpuSeconds() - cpuStart, passes);
        if (terrain)
            std::printf("  terrain in the last frame's view: %d cells, %d triangles (yaw %.3f, pitch %.3f, at %.1f %.1f %.1f)\n",
                        terrain->drawnCells, terrain->drawnTriangles, state->getCamera().yaw,
                        state->getCamera().pitch, state->getCamera().position.x, state->getCamera().position.y, state->getCamera().position.z);
    }

    // Each remote player joins as the lobby joins: the connection is looked
    // at once a frame, the handshake goes out when it is up; then they walk.
    bool joinRemotes() {
        Server::VessanCore* host = state->getSession()->getServerCore();
        for (int i = 0; i < options.remoteCount; ++i) {
            auto r = std::make_unique<Remote>();
            r->client = std::make_unique<Client::Vessan>();
            Client::ClientSettings s;
            s.playerName = L"Walker " + std::to_wstring(i + 1);
            r->client->setSettings(s);
            r->client->setMode(Client::Vessan::kModeMultiplayer);
            r->client->startNetworkThreads();
            r->client->connect("127.0.0.1", std::to_string(host->getTcpPort()), std::to_string(host->getUdpPort()));
            Client::Vessan& c = *r->client;
            if (!runUntil([&] { return c.isConnected() || c.hasConnectFailed(); }, 120.0) || !c.isConnected()) {
                std::fprintf(stderr, "remote player %d did not connect\n", i + 1);
                return false;
            }
            c.readHeader();
            c.MakeReadyForUDP();
            c.sendHandshake();
            remotes.push_back(std::move(r));
        }
        const Clock::time_point joinStart = Clock::now();
        bool dropped = false;
        runUntil(
            [&] {
                size_t joined = 0;
                for (const auto& r : remotes) {
                    joined += r->joined ? 1 : 0;
                    dropped = dropped || (!r->joined && r->client->isConnectionClosed());
                }
                return dropped || joined == remotes.size();
            },
            120.0);
        for (size_t i = 0; i < remotes.size(); ++i)
            if (!remotes[i]->joined) {
                std::fprintf(stderr, "remote player %zu did not join (%s)\n", i + 1,
                             remotes[i]->client->isConnectionClosed() ? "the host closed its connection" : "no answer");
                return false;
            }
        std::printf("%zu remote players joined in %.1f s after their connections\n", remotes.size(),
                    std::chrono::duration<double>(Clock::now() - joinStart).count());
        const auto& spawn = state->getSession()->getSpawnPosition();
        walkers = std::make_unique<Walkers>(remotes, glm::dvec3(spawn.x, spawn.y, spawn.z));
        runUntil([] { return false; }, 3.0);
        std::printf("%zu remote players seen by the state\n", state->getRemotePlayers().size());
        return true;
    }

    const Options options;
    GpuPassTimes passes;
    fs::path scratch;
    DebugOutput* log = nullptr;
    EngineGlobals* globals = nullptr;
    PlatformWindow* window = nullptr;
    D3DGlobals* d3d = nullptr;
    ScriptingEngine* scripts = nullptr;
    std::unique_ptr<UIGpuRenderer> uiRenderer;
    TimedPlaying* state = nullptr;
    Terrain* terrain = nullptr;
    bool walking = false;
    std::vector<std::unique_ptr<Remote>> remotes;
    std::unique_ptr<Walkers> walkers;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    PlayBench bench(options);
    bench.setUp();
    bool ok = bench.openDevice() && bench.startWorld() && bench.enterWorld();
    if (ok && options.litScene) {
        ok = bench.showLights();
    } else if (ok) {
        bench.measureStanding();
        bench.measureWalking();
        ok = bench.measureRemotes();
    }
    bench.tearDown();
    return ok ? 0 : 1;
}
