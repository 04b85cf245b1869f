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
#include "environment/CloudCompositor.h"
#include "environment/CloudSystem.h"
#include "environment/ISkySurroundings.h"
#include "environment/SkyDomeTextures.h"
#include "environment/WorldTimer.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/DepthBuffer.h"
#include "render/DiffuseBuffer.h"
#include "render/DirectionalLight.h"
#include "render/IFrameRecorder.h"
#include "render/LightManager.h"
#include "render/Renderer.h"
#include "render/ScreenPolygon.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"
#include "render/ShadowRenderer.h"

namespace {
constexpr int kSkyChannel = 20;  // the log shows it as "Unknown"

template <typename T>
T dayToNight(const T& day, const T& night, float n) {
    return day + (night - day) * n;
}

void setIf(ShaderVariable* v, const glm::vec3& value) {
    if (v)
        v->set(value);
}
void setIf(ShaderVariable* v, float value) {
    if (v)
        v->set(value);
}
}

Sky::Sky(Renderer& renderer) : renderer(renderer), blended(SkyState::blank()) {}

Sky::~Sky() {
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

const WorldTimer* Sky::clock() const {
    return clockOverride ? clockOverride : globals->worldTimer;
}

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
    lights.makePrimaryDirectionalLight(sunLight);

    loadShader();
    // States name the cloud types: those are read first.
    cloudLibrary.load(cloudFolder);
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

void Sky::loadShader() {
    ContentManager* content = globals->contentManager;
    if (!content || !D3DGlobals::getInstance()->device)
        return;
    shader = content->load<Shader>("Shaders/sky.hlsl", true);
    if (!shader)
        return;
    pass = shader->getPass(0);
    layerPass = shader->getPass(1);
    cloudsPass = shader->getPass(2);
    partPass = shader->getPass(3);
    beforeScenePass = shader->getPass(4);
    sceneDepth = shader->getSRVVariable("m_depthTexture");
    cloudDepth = shader->getSRVVariable("m_cloudDepth");
    cloudTexture = shader->getSRVVariable("m_cloudTexture");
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
    vars.skyPolygon = get("skyPolygon");
}

void Sky::loadStates(const std::wstring& path) {
    DataFile file;
    if (!file.load(path) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse sky.txt!");
        return;
    }
    // The file's top-level blocks stand in its one outer block.
    auto topLevel = [&file](const wchar_t* name) {
        return file.root->name == name ? file.root.get() : file.root->findChild(name);
    };
    if (DataBlock* list = topLevel(L"SkyStates")) {
        for (auto& stateBlock : list->children) {
            states.push_back(std::make_unique<SkyState>());
            parsing = states.back().get();
            parsing->name = stateBlock->name;
            // A state's keys stand in blocks nested in it; lines written
            // directly in the state's block are not read.
            for (auto& nested : stateBlock->children) {
                nested->numberCallback = [this](const std::wstring& k, double v) { parsing->setNumber(k, float(v)); };
                nested->vec3Callback = [this](const std::wstring& k, float x, float y, float z) {
                    parsing->setColor(k, {x, y, z});
                };
                nested->process();
                if (DataBlock* types = nested->findChild(L"CloudTypes")) {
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
    if (DataBlock* start = topLevel(L"StartingState")) {
        start->lineCallback = [this](const std::wstring& line) { startingState = findState(line); };
        start->process();
    }
}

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
    f.sunDirection = {-0.70710677f * std::cos(theta), std::sin(theta), -0.70710677f * std::cos(theta)};
    const float s = std::sin(t * 3.1415f / (dayLength * 0.5f));
    f.night = ((1.0f - std::fabs(s) + 1.0f) * s + 1.0f) * 0.5f;
    const float n = f.night;

    const SkyState& start = *startingState;
    glm::vec3 ambientColor(0.5f);
    float ambientIntensity = 0.5f;
    SkyState current = start;
    bool hasTerrain = surroundings != nullptr;
    if (hasTerrain) {
        const SkySurroundings around = surroundings->at(camera);
        const float w = around.hasSecond ? around.secondWeight : 0.0f;
        static const SkyBiomeLight none;
        const SkyBiomeLight& a = around.hasFirst ? around.first : none;
        const SkyBiomeLight& b = around.hasSecond ? around.second : none;
        auto biomeMix = [w](const glm::vec3& av, const glm::vec3& bv) { return av + (bv - av) * w; };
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
        if (f.sunDirection.y <= 0.0f) {
            lights.makePrimaryDirectionalLight(sunLight);
        } else {
            lights.makePrimaryDirectionalLight(moonLight);
            sunLight->color = moonLight->color;
        }

        const SkyState* sa = around.hasFirst ? findState(a.skyState) : startingState;
        const SkyState* sb = around.hasSecond ? findState(b.skyState) : startingState;
        current = SkyState::blend(*sa, *sb, w);

        if (around.hasSurface && camera.y < around.surfaceHeight) {
            const float d = float(std::clamp(around.surfaceHeight - camera.y, 0.0, 30.0));
            ambientIntensity *= 1.0f - 0.8f * d / 30.0f;
        }
    }
    f.shadowIntensity = dayToNight(current.dayShadowIntensity, current.nightShadowIntensity, n);
    f.sunIntensity = std::clamp(-f.sunDirection.y, 0.0f, 0.4f) * 2.5f;
    f.moonIntensity = std::clamp(f.sunDirection.y, 0.0f, 0.4f) * 2.5f * 0.3f;
    sunLight->direction = f.sunDirection;
    moonLight->direction = -f.sunDirection;
    sunLight->intensity = f.sunIntensity;
    moonLight->intensity = f.moonIntensity;
    f.ambientColor = ambientColor;
    f.ambientIntensity = (0.025f - std::min(f.sunIntensity + f.moonIntensity, 0.025f)) + ambientIntensity;
    f.horizonColor =
        hasTerrain ? dayToNight(current.dayHorizonColor, current.nightHorizonColor, n) * 0.5f : glm::vec3(0.0f);

    LightManager& lights = renderer.getLightManager();
    lights.ambientColor = f.ambientColor;
    lights.ambientIntensity = f.ambientIntensity;
    renderer.getShadowRenderer().shadowIntensity = f.shadowIntensity;
    renderer.fogColor = f.horizonColor;
    frame = f;
    blended = current;
}

void Sky::drawDome(const glm::mat4& view, const glm::mat4& projection, bool cloudsOver) {
    gpu::Context* context = D3DGlobals::getInstance()->context;
    if (!initialized || !context || !shader || !pass)
        return;
    const CloudCompositor* compositor = cloudsOver && clouds && canLayClouds() ? clouds->getCompositor() : nullptr;
    const WorldTimer* timer = clock();
    const SkyState& s = blended;
    const glm::mat4 inverse = glm::inverse(projection * view);
    if (vars.inverseViewProjection)
        vars.inverseViewProjection->set(inverse);
    setIf(vars.time, timer ? timer->secondsIntoDay : 175.0f);
    setIf(vars.yearlyTime, timer ? timer->secondsIntoYear : 175.0f);
    setIf(vars.lengthOfDay, timer ? timer->dayLength : 300.0f);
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
    if (compositor) {
        drawDomeWithClouds(*context, *compositor, inverse);
        return;
    }
    ShaderPass* drawn = layers ? layerPass : pass;
    drawn->apply();
    shader->commitConstantBuffers();
    context->draw(3, 0);
    drawn->end();
}

void Sky::drawDomeWithClouds(gpu::Context& context, const CloudCompositor& compositor, const glm::mat4& inverse) {
    // The horizon, where the view's direction is level, is a straight line
    // on the screen: clouds show only on the side of it where they are.
    // (A far-plane point's w has one sign across the screen.)
    const float w = inverse[2][3] + inverse[3][3] < 0.0f ? -1.0f : 1.0f;
    const int side = clouds->getPreparedSide();
    ScreenPolygon cloudy = ScreenPolygon::whole(), clear;
    if (side != 0)
        ScreenPolygon::split(inverse[0][1] * w * float(side), inverse[1][1] * w * float(side),
                             (inverse[2][1] + inverse[3][1]) * w * float(side), cloudy, clear);
    auto drawPart = [&](ShaderPass* part, const ScreenPolygon& polygon) {
        if (polygon.listVertexCount() == 0)
            return;
        glm::vec4 corners[ScreenPolygon::kMaxCorners] = {};
        for (int i = 0; i < polygon.count; ++i)
            corners[i] = glm::vec4(polygon.corners[i], 1.0f, 1.0f);
        vars.skyPolygon->set(corners, sizeof corners);
        part->apply();
        shader->commitConstantBuffers();
        context.draw(uint32_t(polygon.listVertexCount()), 0);
        part->end();
    };
    context.setRasterizerState(renderer.getNoCullState());
    cloudDepth->view = compositor.getDepthTarget()->getSRV();
    cloudTexture->view = compositor.getColorTarget()->getSRV();
    drawPart(cloudsPass, cloudy);
    drawPart(partPass, clear);
    // The scene against the sky on the clouds' side (every pixel not at the
    // far plane): the clouds before it blend over it.
    const float factor[4] = {0, 0, 0, 0};
    sceneDepth->view = renderer.getDepthBuffer()->getSRV();
    context.setDepthStencilState(compositor.getSceneOnlyState(), 0);
    context.setBlendState(compositor.getOverState(), factor, 0xFFFFFFFFu);
    drawPart(beforeScenePass, cloudy);
    sceneDepth->view = cloudDepth->view = cloudTexture->view = nullptr;
    context.setBlendState(nullptr, factor, 0xFFFFFFFFu);
    context.setDepthStencilState(renderer.getDepthWriteState(), 0);
    context.setRasterizerState(nullptr);
}

bool Sky::canLayClouds() const {
    return cloudsPass && partPass && beforeScenePass && sceneDepth && cloudDepth && cloudTexture && vars.skyPolygon &&
           renderer.getDepthBuffer() && renderer.getDepthBuffer()->getSRV();
}

void Sky::prepareClouds(const glm::dvec3& camera, const glm::mat4& view) {
    if (!initialized || !clouds || !startingState)
        return;
    const GameConfig* config = globals->gameConfig;
    if (config && !config->renderClouds)
        return;
    if (respawnClouds) {
        respawnClouds = false;
        clouds->spawn(*startingState, camera, globals->random ? *globals->random : ownRandom);
    }
    const float dt = globals->timer ? float(globals->timer->getDelta()) : 0.0f;
    clouds->prepare(dt, camera, view);
}

bool Sky::cloudsReady() {
    if (!initialized || !clouds || !startingState)
        return false;
    const GameConfig* config = globals->gameConfig;
    if (config && !config->renderClouds)
        return false;
    if (!clouds->isPrepared()) {
        const BaseCamera* camera = renderer.getCamera();
        prepareClouds(camera ? camera->position : glm::dvec3(0.0), camera ? camera->viewMatrix : glm::mat4(1.0f));
    }
    return true;
}

void Sky::drawClouds() {
    if (cloudsReady())
        clouds->drawPrepared(cloudLighting());
}

bool Sky::drawCloudsHalfSize() {
    if (!shader || !pass || !canLayClouds() || !cloudsReady())
        return false;
    return clouds->drawPreparedHalfSize(cloudLighting());
}

CloudSystem::Lighting Sky::cloudLighting() const {
    const WorldTimer* timer = clock();
    const float t = timer ? timer->secondsIntoDay : 175.0f;
    const float dayLength = timer && timer->dayLength > 0.0f ? timer->dayLength : 300.0f;
    const float s = std::sin(t * 3.1415f / (dayLength * 0.5f));
    CloudSystem::Lighting light;
    light.brightness = (1.0f - s) * 0.375f * 1.5f + 0.25f;  // 1.375 at noon, 0.25 at midnight
    light.sunHeight = frame.sunDirection.y;
    light.sunColor = startingState->sunBloomHorizonColor;
    return light;
}

void Sky::reloadCloudShader(bool pressed) {
    if (clouds)
        clouds->reloadDrawShader(pressed);
}

void Sky::GeometryHook::draw(const glm::mat4&, const glm::mat4&) {
    const BaseCamera* camera = sky.renderer.getCamera();
    sky.updateLighting(camera ? camera->position : glm::dvec3(0.0), camera ? camera->yaw : 0.0f);
}

void Sky::ForwardHook::draw(const glm::mat4& view, const glm::mat4& projection) {
    // The clouds first, at half size: the dome lays them over the picture
    // as it draws, so that the sky is shaded once.
    const bool halfSize = sky.drawCloudsHalfSize();
    if (IFrameRecorder* recorder = sky.renderer.getRecorder())
        recorder->record("forward: sky dome");
    sky.drawDome(view, projection, halfSize);
    if (!halfSize)
        sky.drawClouds();
}
