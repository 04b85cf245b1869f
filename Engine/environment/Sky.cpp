/*
 * Turns the world clock and the camera's surroundings into the frame's sun, moon, ambient, shadow
 * and fog values, then draws the dome and the clouds from them. initialize must run once first: it
 * adds the two lights, loads the shader and reads the sky states. Each frame the geometry hook
 * calls updateLighting, which leaves its results in frame, blended and cameraYaw. The forward hook
 * later calls drawDome and drawClouds, which read those members, so the order of the two hooks
 * matters. Without a clock both halves fall back to the same moment, 175 seconds into a day of
 * 300.
 */
#include "environment/Sky.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "core/ContentManager.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/Timer.h"
#include "environment/CloudSystem.h"
#include "environment/ISkySurroundings.h"
#include "environment/SkyDomeRegions.h"
#include "environment/SkyDomeTextures.h"
#include "environment/WorldTimer.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/DirectionalLight.h"
#include "render/LightManager.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include "render/ShadowRenderer.h"

namespace {
constexpr int kSkyChannel = 20;  // the log shows it as "Unknown"

// Straight mix with n as the night share: day 2, night 4 and n 0.25 give 2.5. n is not clamped
// here, so callers pass a value in 0..1.
template <typename T>
T dayToNight(const T& day, const T& night, float n) {
    return day + (night - day) * n;
}

// A variable the shader does not have is null in vars and is skipped, so a shader may leave out
// some of the constants.
void setIf(ShaderVariable* v, const glm::vec3& value) {
    if (v)
        v->set(value);
}
void setIf(ShaderVariable* v, float value) {
    if (v)
        v->set(value);
}
}

// blended starts as the blank state, so getCurrentState has something valid to return before
// initialize has run.
Sky::Sky(Renderer& renderer) : renderer(renderer), blended(SkyState::blank()) {}

// The shader came from the content manager's load, so it is handed back there and not deleted.
// When loading never happened or failed, shader is null and there is nothing to give back.
Sky::~Sky() {
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

// May return null when neither clock is set; each caller then uses its own default times.
const WorldTimer* Sky::clock() const {
    return clockOverride ? clockOverride : globals->worldTimer;
}

// The order of the steps matters: cloud types before the states that name them, and states before
// blended and the clouds. A second call returns at once, since it would add another pair of lights
// and append the states again.
void Sky::initialize(const std::wstring& skyDataPath, const std::wstring& cloudFolder) {
    if (initialized)
        return;
    LightManager& lights = renderer.getLightManager();
    sunLight = lights.addDirectionalLight();
    sunLight->color = glm::vec3(0.5f);
    sunLight->direction = {0.0f, 1.0f, 0.0f};
    moonLight = lights.addDirectionalLight();
    moonLight->color = glm::vec3(0.5f);
    moonLight->direction = {0.0f, -1.0f, 0.0f};
    // Without surroundings updateLighting never changes the primary light, so this choice stands
    // until terrain is present.
    lights.makePrimaryDirectionalLight(sunLight);

    loadShader();
    // States name the cloud types: those are read first.
    cloudLibrary.load(cloudFolder);
    // The blank state goes in first and stays at the front. findState falls back to it, so after
    // this line there is a state to use even if the data file cannot be read.
    states.push_back(std::make_unique<SkyState>(SkyState::blank()));
    startingState = states.front().get();
    std::wstring path = skyDataPath;
    if (path.empty())
        path = globals->gameConfig ? globals->gameConfig->getAssetPath(L"Sky/skydata.txt") : L"Sky/skydata.txt";
    loadStates(path);
    blended = *startingState;
    clouds = std::make_unique<CloudSystem>(cloudLibrary, &renderer);
    clouds->initialize(renderer.getView());
    // The lights exist now: every frame after this can set them.
    initialized = true;
}

// Leaves shader null when there is no content manager or no device; drawDome then returns early
// while the lighting still works.
void Sky::loadShader() {
    ContentManager* content = globals->contentManager;
    if (!content || !D3DGlobals::getInstance()->device)
        return;
    shader = content->load<Shader>("Shaders/sky.hlsl", true);
    if (!shader)
        return;
    pass = shader->getPass(0);
    layerPass = shader->getPass(1);
    // Passes 2 to 5 are optional. With fewer than six passes the table stays null, drawDomeInParts
    // returns false and the whole dome is drawn with one pass.
    if (shader->getPassCount() >= 6) {
        awayFromMoon[0][0] = shader->getPass(2);
        awayFromMoon[0][1] = shader->getPass(3);
        awayFromMoon[1][0] = shader->getPass(4);
        awayFromMoon[1][1] = shader->getPass(5);
    }
    // The dome's parts are cut out by scissor rectangles, which have no effect unless the
    // rasterizer state enables them.
    gpu::RasterizerDesc scissorDesc;
    scissorDesc.scissorEnable = true;
    scissored = D3DGlobals::getInstance()->device->createRasterizerState(scissorDesc);
    domeTextures = std::make_unique<SkyDomeTextures>(*content, globals->gameConfig);
    auto get = [this](const char* name) { return shader->getConstantBufferVariable(name); };
    vars.inverseViewProjection = get("inverseViewProjection");
    vars.time = get("time");
    vars.yearlyTime = get("yearlyTime");
    vars.lengthOfDay = get("lengthOfDay");
    vars.secondsPerYear = get("secondsPerYear");
    vars.sunPosition = get("sunPosition");
    vars.moonPosition = get("moonPosition");
    vars.starTwinkleSpeed = get("starTwinkleSpeed");
    vars.dayHorizonColor = get("dayHorizonColor");
    vars.daySkyColor = get("daySkyColor");
    vars.nightHorizonColor = get("nightHorizonColor");
    vars.nightSkyColor = get("nightSkyColor");
    vars.sunColor = get("sunColor");
    vars.sunBloomColor = get("sunBloomColor");
    vars.sunBloomHorizonColor = get("sunBloomHorizonColor");
    vars.moonColor = get("moonColor");
    vars.moonBloomColor = get("moonBloomColor");
    vars.moonBloomHorizonColor = get("moonBloomHorizonColor");
    vars.hardSunSize = get("hardSunSize");
    vars.hardMoonSize = get("hardMoonSize");
    vars.cameraRotation = get("cameraRotation");
    vars.cloudColor = get("cloudColor");
    vars.cloudBrightnessModifier = get("cloudBrightnessModifier");
}

// Appends one state per child block of SkyStates. If the file fails to load, statesByName stays
// empty, so each later lookup logs and yields the blank state, which also remains the starting
// state.
void Sky::loadStates(const std::wstring& path) {
    DataFile file;
    if (!file.load(path) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse sky.txt!");
        return;
    }
    // The file's top-level blocks stand in its one outer block.
    auto topLevel = [&file](const wchar_t* name) {
        // Accepts both layouts: the wanted block may be the root itself or a child of the root.
        return file.root->name == name ? file.root.get() : file.root->findChild(name);
    };
    if (DataBlock* list = topLevel(L"SkyStates")) {
        for (auto& stateBlock : list->children) {
            // States are held by pointer, so growing the vector does not move them; parsing,
            // startingState and the name map can keep raw pointers.
            states.push_back(std::make_unique<SkyState>());
            parsing = states.back().get();
            parsing->name = stateBlock->name;
            // A state's keys stand in blocks nested in it; lines written
            // directly in the state's block are not read.
            for (auto& nested : stateBlock->children) {
                // The callbacks write through parsing, which must point at the current state while
                // process runs. Several nested blocks of one state all fill that same state, and
                // numbers are narrowed to float.
                nested->numberCallback = [this](const std::wstring& k, double v) { parsing->setNumber(k, float(v)); };
                nested->vec3Callback = [this](const std::wstring& k, float x, float y, float z) {
                    parsing->setColor(k, {x, y, z});
                };
                nested->process();
                if (DataBlock* types = nested->findChild(L"CloudTypes")) {
                    // Each line names one cloud type. An unknown name is logged and skipped, so
                    // the state keeps the types that were found.
                    types->lineCallback = [this](const std::wstring& line) {
                        if (const CloudType* type = cloudLibrary.findType(line))
                            parsing->cloudTypes.push_back(type);
                        else
                            DebugOutput::getInstance()->printChannelPriority(
                                kSkyChannel, ePriorityError,
                                L"Couldn't find cloud type %s while loading sky state.", line.c_str());
                    };
                    types->process();
                }
            }
        }
    }
    parsing = nullptr;
    for (const auto& s : states)
        statesByName.emplace(s->name, s.get());  // the first of a name wins
    // Read after the name map is filled, because the callback looks the name up there. With
    // several lines the last one decides, and an unknown name gives the blank state.
    if (DataBlock* start = topLevel(L"StartingState")) {
        start->lineCallback = [this](const std::wstring& line) { startingState = findState(line); };
        start->process();
    }
}

// Returns null only while there are no states at all, which is before initialize. After that
// callers may dereference the result without a check.
const SkyState* Sky::findState(const std::wstring& name) const {
    auto it = statesByName.find(name);
    if (it != statesByName.end())
        return it->second;
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelRendering, ePriorityWarning,
                                                     L"Searching for sky state %s, could not be found.", name.c_str());
    return states.empty() ? nullptr : states.front().get();
}

void Sky::updateLighting(const glm::dvec3& camera, float yaw) {
    // Before initialisation there are no lights and no states to read.
    if (!initialized || !startingState)
        return;
    cameraYaw = yaw;
    const WorldTimer* timer = clock();
    const float t = timer ? timer->secondsIntoDay : 175.0f;
    const float dayLength = timer && timer->dayLength > 0.0f ? timer->dayLength : 300.0f;

    Frame f;
    const float theta = glm::radians(360.0f * t / dayLength);
    // The way the sunlight travels, as a unit vector: y is negative while the sun is up. At t 175
    // of 300 theta is 210 degrees and y is -0.5; y reaches -1 at t 225 and +1 at t 75.
    f.sunDirection = {-0.70710677f * std::cos(theta), std::sin(theta), -0.70710677f * std::cos(theta)};
    const float s = std::sin(t * 3.1415f / (dayLength * 0.5f));
    // Bends the sine so that it lingers near full day and full night. s = -1 gives 0, s = 0 gives
    // 0.5 and s = 1 gives 1; s = -0.5 gives (1.5 * -0.5 + 1) * 0.5 = 0.125, where a plain sine
    // would give 0.25.
    f.night = ((1.0f - std::fabs(s) + 1.0f) * s + 1.0f) * 0.5f;
    const float n = f.night;

    const SkyState& start = *startingState;
    glm::vec3 ambientColor(0.5f);
    float ambientIntensity = 0.5f;
    SkyState current = start;
    bool hasTerrain = surroundings != nullptr;
    if (hasTerrain) {
        const SkySurroundings around = surroundings->at(camera);
        // Without a second biome the weight is 0, so the biome mixes below come out as the first
        // biome alone.
        const float w = around.hasSecond ? around.secondWeight : 0.0f;
        static const SkyBiomeLight none;
        const SkyBiomeLight& a = around.hasFirst ? around.first : none;
        const SkyBiomeLight& b = around.hasSecond ? around.second : none;
        auto biomeMix = [w](const glm::vec3& av, const glm::vec3& bv) { return av + (bv - av) * w; };
        // The starting state gives the base and the biomes add to it: each biome is mixed from day
        // to night first, then the two are mixed by w.
        ambientColor = dayToNight(start.dayAmbientLight, start.nightAmbientLight, n) +
                       biomeMix(dayToNight(a.dayAmbientColor, a.nightAmbientColor, n),
                                dayToNight(b.dayAmbientColor, b.nightAmbientColor, n));
        const float ia = dayToNight(a.dayAmbientIntensity, a.nightAmbientIntensity, n);
        const float ib = dayToNight(b.dayAmbientIntensity, b.nightAmbientIntensity, n);
        ambientIntensity =
            dayToNight(start.dayAmbientLightIntensity, start.nightAmbientLightIntensity, n) + ia + (ib - ia) * w;
        sunLight->color = biomeMix(a.dayDirectionalColor, b.dayDirectionalColor) + start.sunColor;
        moonLight->color = biomeMix(a.nightDirectionalColor, b.nightDirectionalColor) + start.moonColor;

        LightManager& lights = renderer.getLightManager();
        // The primary light follows whichever body is above the horizon. At night the sun's light
        // takes the moon's colour too, though its intensity is 0 then.
        if (f.sunDirection.y <= 0.0f) {
            lights.makePrimaryDirectionalLight(sunLight);
        } else {
            lights.makePrimaryDirectionalLight(moonLight);
            sunLight->color = moonLight->color;
        }

        // A missing biome uses the starting state, and findState never gives null here, so both
        // pointers can be dereferenced. A biome that names an unknown state logs on each call.
        const SkyState* sa = around.hasFirst ? findState(a.skyState) : startingState;
        const SkyState* sb = around.hasSecond ? findState(b.skyState) : startingState;
        current = SkyState::blend(*sa, *sb, w);

        if (around.hasSurface && camera.y < around.surfaceHeight) {
            // Ambient light fades with depth below the surface, down to a fifth at 30 units and no
            // further: 15 units deep gives 1 - 0.8 * 15 / 30 = 0.6.
            const float d = float(std::clamp(around.surfaceHeight - camera.y, 0.0, 30.0));
            ambientIntensity *= 1.0f - 0.8f * d / 30.0f;
        }
    }
    f.shadowIntensity = dayToNight(current.dayShadowIntensity, current.nightShadowIntensity, n);
    // Full strength is reached well before the zenith: a height of 0.4 or more gives 0.4 * 2.5 =
    // 1, and below the horizon the clamp gives 0. The moon follows the same curve on the opposite
    // side and peaks at 0.3.
    f.sunIntensity = std::clamp(-f.sunDirection.y, 0.0f, 0.4f) * 2.5f;
    f.moonIntensity = std::clamp(f.sunDirection.y, 0.0f, 0.4f) * 2.5f * 0.3f;
    sunLight->direction = f.sunDirection;
    moonLight->direction = -f.sunDirection;
    sunLight->intensity = f.sunIntensity;
    moonLight->intensity = f.moonIntensity;
    f.ambientColor = ambientColor;
    // Fills in for the lights around sunrise and sunset, when both are near 0. At the horizon the
    // full 0.025 is added; once the sum of the two intensities reaches 0.025 nothing is.
    f.ambientIntensity = (0.025f - std::min(f.sunIntensity + f.moonIntensity, 0.025f)) + ambientIntensity;
    f.horizonColor =
        hasTerrain ? dayToNight(current.dayHorizonColor, current.nightHorizonColor, n) * 0.5f : glm::vec3(0.0f);

    LightManager& lights = renderer.getLightManager();
    lights.ambientColor = f.ambientColor;
    lights.ambientIntensity = f.ambientIntensity;
    renderer.getShadowRenderer().shadowIntensity = f.shadowIntensity;
    renderer.fogColor = f.horizonColor;
    // Stored for the forward pass. Until the first call frame holds its defaults and blended the
    // starting state.
    frame = f;
    blended = current;
}

// Sets the constants once, then draws in parts if it can, or else as one triangle with a single
// pass.
void Sky::drawDome(const glm::mat4& view, const glm::mat4& projection) {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (!initialized || !context || !shader || !pass)
        return;
    const WorldTimer* timer = clock();
    const SkyState& s = blended;
    // Inverting projection times view lets the shader go from a screen position back to a
    // direction in the world.
    if (vars.inverseViewProjection)
        vars.inverseViewProjection->set(glm::inverse(projection * view));
    const float time = timer ? timer->secondsIntoDay : 175.0f;
    const float dayLength = timer ? timer->dayLength : 300.0f;
    setIf(vars.time, time);
    setIf(vars.yearlyTime, timer ? timer->secondsIntoYear : 175.0f);
    setIf(vars.lengthOfDay, dayLength);
    setIf(vars.secondsPerYear, timer ? timer->yearLength : 108000.0f);
    setIf(vars.sunPosition, frame.sunDirection);
    setIf(vars.moonPosition, -frame.sunDirection);
    setIf(vars.starTwinkleSpeed, kStarTwinkleSpeed);
    setIf(vars.dayHorizonColor, s.dayHorizonColor);
    setIf(vars.daySkyColor, s.daySkyColor);
    setIf(vars.nightHorizonColor, s.nightHorizonColor);
    setIf(vars.nightSkyColor, s.nightSkyColor);
    setIf(vars.sunColor, s.sunColor);
    setIf(vars.sunBloomColor, s.sunBloomColor);
    setIf(vars.sunBloomHorizonColor, s.sunBloomHorizonColor);
    setIf(vars.moonColor, s.moonColor);
    setIf(vars.moonBloomColor, s.moonBloomColor);
    setIf(vars.moonBloomHorizonColor, s.moonBloomHorizonColor);
    setIf(vars.hardSunSize, s.hardSunSize);
    setIf(vars.hardMoonSize, s.hardMoonSize);
    setIf(vars.cameraRotation, -cameraYaw);
    const GameConfig* config = globals->gameConfig;
    // The flat layers stand in for the 3-D clouds, so they need a config with renderClouds off.
    // Without a config this is false, while prepareClouds and drawClouds go ahead.
    const bool layers = config && !config->renderClouds && layerPass && domeTextures && domeTextures->hasCloudLayers();
    if (layers) {
        setIf(vars.cloudColor, s.cloudColorMultiplier);
        setIf(vars.cloudBrightnessModifier, s.cloudBrightnessModifier);
    }
    if (domeTextures)
        domeTextures->bind(*shader, layers);
    // Only where nothing was drawn: the dome lies on the far plane.
    context->setDepthStencilState(renderer.getDepthWriteState(), 0);
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    // The shader's night factor, in which the stars fade in above a half;
    // its sine is single precision, hence the margin below.
    const double sine = std::sin(double(time) * 3.1415 / (double(dayLength) * 0.5));
    const double night = ((1.0 - std::fabs(sine) + 1.0) * sine + 1.0) * 0.5;
    // A larger hardMoonSize means a narrower box: 8 gives 0.5. The lower bound of 1 avoids a
    // division by zero and caps the width at 4.
    const float moonWidth = 2.0f / std::max(s.hardMoonSize, 1.0f) * 2.0f;
    // The star test is written as a negation so that a NaN night counts as stars showing, which
    // costs time but loses no stars.
    if (drawDomeInParts(projection * view, layers, !(night < 0.45), moonWidth))
        return;
    ShaderPass* drawn = layers ? layerPass : pass;
    drawn->apply();
    shader->commitConstantBuffers();
    context->draw(3, 0);
    drawn->end();
}

// Needs the constants drawDome has set. Returns false before touching any state, so the caller can
// still draw the whole dome itself.
bool Sky::drawDomeInParts(const glm::mat4& viewProjection, bool layers, bool starsCanShow, float moonWidth) {
    ShaderPass* whole = layers ? layerPass : pass;
    ShaderPass* plain = awayFromMoon[layers][0];
    ShaderPass* starry = awayFromMoon[layers][1];
    const FrameView& target = renderer.getView();
    const auto width = int32_t(target.width), height = int32_t(target.height);
    // A wireframe frame keeps the dome's one triangle in lines: the parts'
    // state is solid.
    if (!whole || !plain || !starry || !scissored || renderer.wireframe || width <= 0 || height <= 0)
        return false;
    const SkyDomeRegions regions(viewProjection, uint32_t(width), uint32_t(height));
    // The rows from 0 to starRows get the star pass and the rest the plain one. With 1080 rows and
    // starRows 600 the split is 0..600 and 600..1080; with starRows 0 the first box is empty and
    // the plain pass covers the target.
    const int32_t starRows = starsCanShow ? regions.rowsAboveHorizon() : 0;
    gpu::Context* context = D3DGlobals::getInstance()->context;
    // Every part is the same triangle, so each pixel interpolates the same
    // values whichever part shades it; the scissor only picks the pixels.
    auto drawOver = [&](ShaderPass* part, const SkyDomeRegions::Box& box) {
        if (box.empty())
            return;
        const gpu::Rect rect{box.x0, box.y0, box.x1, box.y1};
        context->setScissorRects(1, &rect);
        part->apply();
        shader->commitConstantBuffers();
        context->draw(3, 0);
        part->end();
    };
    context->setRasterizerState(scissored.get());
    drawOver(starry, {0, 0, width, starRows});
    drawOver(plain, {0, starRows, width, height});
    // The moon's box again with everything: the same values as the parts
    // there, and its picture where it shows.
    drawOver(whole, regions.moonBox(frame.sunDirection, moonWidth));
    // The default state, as the forward pass's other draws leave it.
    context->setRasterizerState(nullptr);
    return true;
}

// Spawning waits for the first frame with clouds enabled, because it places them around that
// frame's camera. It uses the starting state, not the blended one, and happens once.
void Sky::prepareClouds(const glm::dvec3& camera, const glm::mat4& view) {
    if (!initialized || !clouds || !startingState)
        return;
    const GameConfig* config = globals->gameConfig;
    if (config && !config->renderClouds)
        return;
    if (respawnClouds) {
        respawnClouds = false;
        // The shared generator is preferred; ownRandom has a fixed seed and serves when there is
        // none.
        clouds->spawn(*startingState, camera, globals->random ? *globals->random : ownRandom);
    }
    const float dt = globals->timer ? float(globals->timer->getDelta()) : 0.0f;
    clouds->prepare(dt, camera, view);
}

void Sky::drawClouds() {
    if (!initialized || !clouds || !startingState)
        return;
    const GameConfig* config = globals->gameConfig;
    if (config && !config->renderClouds)
        return;
    // Covers frames where nobody called prepareClouds. Without a camera the clouds are prepared
    // from the origin with an identity view.
    if (!clouds->isPrepared()) {
        const BaseCamera* camera = renderer.getCamera();
        prepareClouds(camera ? camera->position : glm::dvec3(0.0), camera ? camera->viewMatrix : glm::mat4(1.0f));
    }
    const WorldTimer* timer = clock();
    const float t = timer ? timer->secondsIntoDay : 175.0f;
    const float dayLength = timer && timer->dayLength > 0.0f ? timer->dayLength : 300.0f;
    const float s = std::sin(t * 3.1415f / (dayLength * 0.5f));
    CloudSystem::Lighting light;
    light.brightness = (1.0f - s) * 0.375f * 1.5f + 0.25f;  // 1.375 at noon, 0.25 at midnight
    // Negative by day, since it is the y of the light's travel and not the sun's position.
    light.sunHeight = frame.sunDirection.y;
    light.sunColor = startingState->sunBloomHorizonColor;
    clouds->drawPrepared(light);
}

void Sky::reloadCloudShader(bool pressed) {
    if (clouds)
        clouds->reloadDrawShader(pressed);
}

// The matrices are not needed: the lighting depends on the camera's position and yaw, and without
// a camera both are zero.
void Sky::GeometryHook::draw(const glm::mat4&, const glm::mat4&) {
    const BaseCamera* camera = sky.renderer.getCamera();
    sky.updateLighting(camera ? camera->position : glm::dvec3(0.0), camera ? camera->yaw : 0.0f);
}

// The dome goes first so that the clouds are drawn over it.
void Sky::ForwardHook::draw(const glm::mat4& view, const glm::mat4& projection) {
    sky.drawDome(view, projection);
    sky.drawClouds();
}
