/*
 * Draws the cursor as twelve lines from a shared cube and a shader, both borrowed from the content
 * manager. initialize fetches them along with the shader's variables; if the shader, its pass or
 * the cube is absent, drawing does nothing. The overload that takes a parameter struct only
 * unpacks it for the other.
 */
#include "render/CursorCubeRenderer.h"

#include "core/ContentManager.h"
#include "core/EngineGlobals.h"
#include "render/Cube.h"
#include "render/D3DGlobals.h"
#include "render/Shader.h"
#include "render/ShaderVariable.h"

CursorCubeRenderer::~CursorCubeRenderer() {
    // The content manager may already be gone at shutdown, and then there is nothing to hand the
    // content back to.
    if (ContentManager* content = globals->contentManager) {
        if (shader)
            content->release(shader);
        if (cube)
            content->release(cube);
    }
}

void CursorCubeRenderer::initialize() {
    ContentManager* content = globals->contentManager;
    if (!content)
        return;
    // The name is only a key, since Cube reads no file.
    cube = content->load<Cube>("PhysicsWorldCube");
    shader = content->load<Shader>("Shaders/cube.hlsl", true);
    if (!shader)
        return;
    translationVar = shader->getConstantBufferVariable("translation");
    sizeVar = shader->getConstantBufferVariable("size");
    colorVar = shader->getConstantBufferVariable("color");
    distanceVar = shader->getConstantBufferVariable("distance");
    inversionTexture = shader->getSRVVariable("m_diffuseInversionTexture");
}

void CursorCubeRenderer::drawCube(const CursorCubeParams& params, void* textureView) {
    drawCube(params.translation, params.size, params.color, params.distance,
             static_cast<gpu::ShaderResourceView*>(textureView));
}

void CursorCubeRenderer::drawCube(const glm::mat4& translation, const glm::vec3& size, const glm::vec3& color,
                                  float distance, gpu::ShaderResourceView* diffuse) {
    gpu::Context* context = d3dGlobals->context;
    ShaderPass* pass = shader ? shader->getPass(0) : nullptr;
    if (!context || !pass || !cube)
        return;
    if (inversionTexture)
        inversionTexture->view = diffuse;
    context->setPrimitiveTopology(gpu::Topology::LineList);
    pass->apply();
    cube->indices.bind();
    cube->vertices.bind();
    if (translationVar)
        translationVar->set(translation);
    if (sizeVar)
        sizeVar->set(size);
    if (colorVar)
        colorVar->set(color);
    if (distanceVar)
        distanceVar->set(distance);
    // The variables above change only the copy in memory, so this upload has to come after them
    // and before the draw.
    shader->commitConstantBuffers();
    // Two indices for each of the 12 edges.
    context->drawIndexed(24, 0, 0);
    pass->end();
    // Put back for later draws that expect triangles; left as lines, their vertices would be
    // joined in pairs.
    context->setPrimitiveTopology(gpu::Topology::TriangleList);
}
