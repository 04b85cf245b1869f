/*
 * Queues line segments as pairs of camera-relative points and draws them in one call. Culling
 * happens when a line is added, using the camera of that moment, so lines must be added after the
 * camera has moved for the frame and before draw, which empties the queue.
 */
#include "render/LineRenderer.h"

#include <glm/geometric.hpp>

#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "render/BaseCamera.h"
#include "render/D3DGlobals.h"
#include "render/Shader.h"

LineRenderer::~LineRenderer() {
    if (shader && globals->contentManager)
        globals->contentManager->release(shader);
}

void LineRenderer::initialize() {
    vertices.create(nullptr, 0, true);
    if (globals->contentManager)
        shader = globals->contentManager->load<Shader>("Shaders/lines.hlsl", true);
}

void LineRenderer::addLine(const glm::dvec3& start, const glm::dvec3& end) {
    const BaseCamera* camera = globals->camera;
    const glm::dvec3 origin = camera ? camera->position : glm::dvec3(0.0);
    const glm::dvec3 s = start - origin, e = end - origin;
    const glm::vec3 mid = (glm::vec3(s) + glm::vec3(e)) * 0.5f;
    // The test uses a fixed sphere around the midpoint, whatever the segment's length.
    if (camera && !camera->frustum.intersectsSphere(mid, kCullRadius))
        return;
    // Only the start point is measured. With a limit of 50, a start exactly 50 away is dropped.
    if (maxLineDistance != 0.0f && !(glm::length(s) < double(maxLineDistance)))
        return;
    points.push_back(glm::vec3(s));
    points.push_back(glm::vec3(e));
}

uint32_t LineRenderer::draw() {
    if (points.empty())
        return 0;
    const uint32_t n = uint32_t(points.size());
    vertices.update(points.data(), int(n));
    // Emptied before the checks below, so points do not pile up over frames without a context or
    // shader.
    points.clear();
    gpu::Context* context = d3dGlobals->context;
    ShaderPass* pass = shader ? shader->getPass(0) : nullptr;
    if (!context || !pass)
        return n;
    vertices.bind();
    context->setPrimitiveTopology(gpu::Topology::LineList);
    pass->apply();
    shader->commitConstantBuffers();
    context->draw(n, 0);
    pass->end();
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
    return n;
}
