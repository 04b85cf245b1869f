/*
 * Fits a light-space box around each depth slice of the camera's view and decides which slices of
 * the shadow map are redrawn in a frame. initialize sets the sizes, the map and the slice ends,
 * and must run before updateCascades. Each frame updateCascades picks the drawn mask, refits those
 * cascades and hands over the matrices; clearDrawn relies on that mask. The kept fits link the
 * frames, letting a skipped cascade go on using its old depths.
 */
#include "render/ShadowRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "render/D3DGlobals.h"
#include "render/DepthBuffer.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/ShaderVariable.h"

ShadowRenderer::~ShadowRenderer() {
    dsv.reset();
    srv.reset();
    if (terrainShader && globals->contentManager)
        globals->contentManager->release(terrainShader);
}

ShadowRenderer::Quality ShadowRenderer::qualityFor(int shadowQuality) {
    static const Quality table[4] = {{512, 2}, {512, 3}, {1024, 5}, {2048, 7}};
    return table[std::clamp(shadowQuality, 0, 3)];
}

// Returns count + 1 ends, so cascade i spans s[i] to s[i + 1]. The square makes near slices
// thinner: n = 1, f = 100, count = 3 gives 1, 12, 45, 100.
std::vector<float> ShadowRenderer::splitDepthsFor(float n, float f, uint32_t count) {
    std::vector<float> s{n};
    for (uint32_t i = 1; i < count; ++i) {
        const float t = float(i) / float(count);
        s.push_back(n + (f - n) * t * t);
    }
    s.push_back(f);
    return s;
}

// F must be a unit vector, and L one too for the eye to stand exactly reach away. Positions are
// relative to the camera, so world coordinates do not enter the fit.
ShadowRenderer::CascadeFit ShadowRenderer::fitCascade(const glm::vec3& F, float fovDegrees, float aspect,
                                                      const glm::vec3& L, float d0, float d1, uint32_t resolution) {
    CascadeFit fit;
    glm::vec3 R(-F.z, 0.0f, F.x);
    // Looking straight up or down leaves R undefined: any horizontal axis will do.
    R = glm::length(R) > 0.0f ? glm::normalize(R) : glm::vec3(1, 0, 0);
    // The sign of U does not matter, since the corners use both +U and -U.
    const glm::vec3 U = glm::normalize(glm::cross(F, R));
    const float t = std::tan(fovDegrees * 0.017453292f * 0.5f);

    glm::vec3 corners[8];
    int k = 0;
    for (float d : {d0, d1}) {
        const float h = t * d;
        for (float su : {-1.0f, 1.0f})
            for (float sr : {-1.0f, 1.0f})
                corners[k++] = F * d + U * (h * su) + R * (h * aspect * sr);
    }
    glm::vec3 centre(0.0f);
    for (const glm::vec3& c : corners)
        centre += c;
    centre *= 0.125f;
    // corner(d1, +U, +R) is index 7, corner(d0, -U, -R) index 0.
    const float reach = std::max(glm::length(corners[7] - corners[0]), d1 - d0) * 10.0f;
    // The eye stands far back against the light, so that casters between the light and the slice
    // fall inside the box too.
    const glm::vec3 eye = centre - L * reach;
    // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
    // light uses the z axis.
    const glm::vec3 upVector = std::fabs(L.y) > 0.95f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    fit.view = glm::lookAtRH(eye, centre, upVector);

    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f, minZ = 1e30f;
    for (const glm::vec3& c : corners) {
        const glm::vec4 v = fit.view * glm::vec4(c, 1.0f);
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        minZ = std::min(minZ, v.z);
    }
    const float s = std::max(maxX - minX, maxY - minY);
    fit.texel = s / float(resolution);
    // The box starts on a whole texel: s = 51.2 at resolution 512 gives a texel of 0.1, and minX =
    // -3.27 becomes -3.3. The minimum radius below is four texels, here 0.4.
    fit.left = std::floor(minX / fit.texel) * fit.texel;
    fit.bottom = std::floor(minY / fit.texel) * fit.texel;
    fit.right = fit.left + s;
    fit.top = fit.bottom + s;
    fit.minRadius = s * 8.0f / float(resolution) * 0.5f;
    // The view looks along -z, so the smallest z belongs to the farthest corner.
    fit.far = -minZ;

    // Orthographic with clip depth -1..1, near 0.
    glm::mat4 p(1.0f);
    const float n = 0.0f;
    p[0][0] = 2.0f / (fit.right - fit.left);
    p[1][1] = 2.0f / (fit.top - fit.bottom);
    // With far = 200, view z 0 maps to -1, -50 to -0.5 and -200 to 1.
    p[2][2] = -2.0f / (fit.far - n);
    p[3][0] = -(fit.right + fit.left) / (fit.right - fit.left);
    p[3][1] = -(fit.top + fit.bottom) / (fit.top - fit.bottom);
    p[3][2] = -(fit.far + n) / (fit.far - n);
    fit.matrix = p * fit.view;
    return fit;
}

void ShadowRenderer::initialize(int shadowQuality, float nearPlane, float farPlane) {
    const Quality q = qualityFor(shadowQuality);
    resolution = q.resolution;
    ShaderManager* shaders = globals->shaderManager;
    if (shaders)
        shaders->setDefine("SHADOW_SAMPLE_WIDTH", std::to_string(q.sampleWidth));
    cascadeCount = 3;
    cascadeMatrices.assign(cascadeCount, glm::mat4(1.0f));
    cascadeFrustums.assign(cascadeCount, Frustum());
    cascadeMinRadius.assign(cascadeCount, 0.0f);
    if (shaders) {
        shaders->setDefine("SHADOWMAP_RESOLUTION", std::to_string(resolution));
        shaders->setDefine("NUM_SHADOW_CASCADES", "3");
    }
    if (globals->contentManager) {
        terrainShader = globals->contentManager->load<Shader>("Shaders/Terrain.hlsl", true);
        if (terrainShader) {
            shadowMatrices = terrainShader->getConstantBufferVariable("m_shadowMatrices");
            shadowSplitDepths = terrainShader->getConstantBufferVariable("m_shadowSplitDepths");
        }
    }
    createShadowMap();
    // Comes last because it writes through the handle fetched above.
    computeSplitDepths(nearPlane, farPlane);
}

void ShadowRenderer::createShadowMap() {
    gpu::Device* device = d3dGlobals->device;
    if (!device)
        return;
    auto texture = DepthBuffer::createTexture(*device, resolution, resolution, cascadeCount);
    if (!texture)
        return;
    gpu::DepthStencilViewDesc dd;
    dd.format = gpu::eFormatD32Float;
    dd.arraySize = UINT32_MAX;
    dsv = device->createDepthStencilView(texture, &dd);
    sliceDsvs.clear();
    for (uint32_t i = 0; i < cascadeCount; ++i) {
        gpu::DepthStencilViewDesc slice = dd;
        slice.arraySlice = i;
        slice.arraySize = 1;
        // A failed view is not pushed, which leaves the list short; clearDrawn indexes it by
        // cascade and so checks its size first.
        if (auto view = device->createDepthStencilView(texture, &slice))
            sliceDsvs.push_back(std::move(view));
    }
    // A new texture holds no depths yet, so earlier fits must not be reused.
    invalidate();
    gpu::ShaderResourceViewDesc sd;
    sd.format = gpu::eFormatR32Float;
    sd.dimension = gpu::ViewDimension::Texture2DArray;
    sd.mipLevels = 1;
    srv = device->createShaderResourceView(texture, &sd);
}

std::array<float, 4> ShadowRenderer::splitDepthConstants() const {
    std::array<float, 4> c{};
    // The far end of each slice, with 0 in unused places: ends 1, 12, 45, 100 give 12, 45, 100, 0.
    for (uint32_t k = 0; k < 4; ++k)
        c[k] = cascadeCount > k && k + 1 < splitDepths.size() ? splitDepths[k + 1] : 0.0f;
    return c;
}

void ShadowRenderer::computeSplitDepths(float nearPlane, float farPlane) {
    splitDepths = splitDepthsFor(nearPlane, farPlane, cascadeCount);
    if (shadowSplitDepths)
        shadowSplitDepths->set(splitDepthConstants());
}

void ShadowRenderer::updateCascades(const glm::vec3& forward, float fovDegrees, float aspect,
                                    const glm::vec3& lightDir, const glm::dvec3& cameraPosition) {
    // Also sizes the list when createShadowMap returned early, since kept[i] is indexed below.
    if (kept.size() != cascadeCount)
        invalidate();
    // Still: within a millimetre and a fraction of a degree of the last frame.
    const bool still = glm::length(cameraPosition - lastCamera) < 1e-3 && glm::dot(forward, lastForward) > 0.999999f;
    stillFrames = still ? stillFrames + 1 : 0;
    lastCamera = cameraPosition;
    lastForward = forward;
    drawnMask = 1u;
    // With three cascades this is 2: the first two still frames draw both far cascades, then still
    // frames 4, 8, 12 draw one each, so a given far cascade is refreshed every eighth frame.
    const uint32_t farCount = cascadeCount > 1 ? cascadeCount - 1 : 0;
    // Each far cascade is drawn once from where the camera stopped before
    // the turns slow down.
    if (farCount > 0 && (stillFrames <= farCount || stillFrames % kStillInterval == 0))
        drawnMask |= 1u << (1 + farTurn++ % farCount);
    const glm::vec3 light = glm::normalize(lightDir);
    lightTravel = light;
    // An invalidated cascade is drawn whatever its turn. The negated comparison also redraws when
    // the dot product is not a number.
    for (uint32_t i = 0; i < cascadeCount; ++i)
        if (!kept[i].valid || !(glm::dot(light, kept[i].light) >= kSteadyLight))
            drawnMask |= 1u << i;
    // A plane nothing is inside: the frustum of a cascade not drawn.
    Frustum nothing;
    nothing.planes.fill(glm::vec4(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::max()));
    // For a skipped cascade the camera's travel is subtracted in double and only then narrowed, so
    // small moves are not lost far from the origin.
    for (uint32_t i = 0; i < cascadeCount; ++i) {
        Kept& k = kept[i];
        if (drawnMask & (1u << i)) {
            const CascadeFit fit =
                fitCascade(forward, fovDegrees, aspect, lightDir, splitDepths[i], splitDepths[i + 1], resolution);
            // Later frames measure camera travel and light turn from this draw, not from the
            // previous frame.
            k = {true, fit.matrix, cameraPosition, light};
            cascadeMatrices[i] = fit.matrix;
            cascadeMinRadius[i] = fit.minRadius;
            cascadeFrustums[i].setFromMatrix(fit.matrix);
        } else {
            // Points are camera-relative: a point now at p was at p + travel.
            cascadeMatrices[i] = k.matrix * glm::translate(glm::mat4(1.0f), glm::vec3(cameraPosition - k.camera));
            cascadeFrustums[i] = nothing;
        }
    }
    if (shadowMatrices)
        shadowMatrices->set(cascadeMatrices.data(), uint32_t(cascadeMatrices.size() * sizeof(glm::mat4)));
}

void ShadowRenderer::clearDrawn() {
    gpu::Context* context = d3dGlobals->context;
    if (!context)
        return;
    // With three cascades a mask of 7 means all are drawn, so one clear of the whole array will
    // do. Clearing slice by slice leaves the depths of skipped cascades in place.
    if (drawnMask == (1u << cascadeCount) - 1u || sliceDsvs.size() != cascadeCount) {
        context->clearDepthStencilView(dsv.get(), gpu::eClearDepth, 1.0f, 0);
        return;
    }
    for (uint32_t i = 0; i < cascadeCount; ++i)
        if (drawnMask & (1u << i))
            context->clearDepthStencilView(sliceDsvs[i].get(), gpu::eClearDepth, 1.0f, 0);
}

void ShadowRenderer::setViewport() {
    if (!d3dGlobals->context)
        return;
    gpu::Viewport vp;
    vp.width = vp.height = float(resolution);
    d3dGlobals->context->setViewports(1, &vp);
}
