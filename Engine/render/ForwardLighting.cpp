/*
 * Keeps pointers to one shader's lighting variables, so that filling them before a draw needs no
 * search by name. lookUp has to run again when the shader is replaced, since the pointers come
 * from that shader. fill reads the light manager and the shadow renderer at the time of the call
 * and keeps no copy of their values.
 */
#include "render/ForwardLighting.h"
#include "render/LightManager.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShadowRenderer.h"

void ForwardLighting::lookUp(Shader* shader) {
    *this = ForwardLighting();
    // The reset above has already dropped the previous shader's pointers, so a null shader leaves
    // them null.
    if (!shader)
        return;
    ambientColor = shader->getConstantBufferVariable("m_ambientColor");
    ambientIntensity = shader->getConstantBufferVariable("m_ambientIntensity");
    directionalCount = shader->getConstantBufferVariable("m_numDirectionalLights");
    directionalValues = shader->getConstantBufferVariable("m_directionalLightValues");
    shadowIntensity = shader->getConstantBufferVariable("m_shadowIntensity");
    directionalLights = shader->getSRVVariable("m_directionalLights");
    shadowMaps = shader->getSRVVariable("m_shadowDepthRenders");
}

void ForwardLighting::fill(Renderer& renderer) const {
    LightManager& lights = renderer.getLightManager();
    if (ambientColor)
        ambientColor->set(lights.ambientColor);
    if (ambientIntensity)
        ambientIntensity->set(lights.ambientIntensity);
    if (directionalCount)
        directionalCount->set(int32_t(lights.getDirectionalLights().size()));
    lights.setDirectionalConstants(directionalValues);
    if (shadowIntensity)
        shadowIntensity->set(renderer.getShadowRenderer().shadowIntensity);
    if (directionalLights)
        directionalLights->view = lights.getDirectionalLightBuffer().getSRV();
    if (shadowMaps)
        shadowMaps->view = renderer.getShadowRenderer().getSRV();
}
