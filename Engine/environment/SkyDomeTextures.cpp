/*
 * Loads the sky dome's textures once in the constructor and hands their views to the dome shader
 * whenever bind is called. The two arrays belong to unique pointers, while the moon pictures are
 * borrowed from the ContentManager and given back in the destructor, so the manager must outlive
 * this object.
 */
#include "environment/SkyDomeTextures.h"
#include "core/ContentManager.h"
#include "core/GameConfig.h"
#include "render/Shader.h"
#include "render/ShaderPass.h"
#include "render/Texture.h"
#include "render/TextureLoader.h"

#include <string>
#include <vector>

SkyDomeTextures::SkyDomeTextures(ContentManager& manager, const GameConfig* config) : content(manager) {
    auto resolve = [config](const wchar_t* path) { return config ? config->getAssetPath(path) : std::wstring(path); };
    std::vector<std::wstring> layers;
    // The list order puts the colours at 0 to 2 and the bumps at 3 to 5, so each cloud's bump sits
    // three places after its colour.
    for (const wchar_t* file : {L"Sky/cloud1_diff.tga", L"Sky/cloud2_diff.tga", L"Sky/cloud3_diff.tga",
                                L"Sky/cloud1_bump.tga", L"Sky/cloud2_bump.tga", L"Sky/cloud3_bump.tga"})
        layers.push_back(resolve(file));
    cloudLayers = TextureArray::fromImageFiles(layers);
    stars = std::make_unique<TextureArray>();
    stars->create({resolve(L"Sky/starsmask.tga"), resolve(L"Sky/starstextures.tga")}, gpu::eFormatR8G8B8A8Unorm,
                  eNullTextureNone);
    moon = content.load<Texture>("Sky/Moon.tga", true);
    moonFilter = content.load<Texture>("Sky/MoonFilter.tga", true);
}

SkyDomeTextures::~SkyDomeTextures() {
    if (moon)
        content.release(moon);
    if (moonFilter)
        content.release(moonFilter);
}

void SkyDomeTextures::bind(Shader& shader, bool layers) const {
    auto fill = [&shader](const char* name, gpu::ShaderResourceView* view) {
        if (SRVCell* cell = shader.getSRVVariable(name))
            cell->view = view;
    };
    // Null is written too, so a slot does not keep the view of an earlier bind.
    fill("cloudTextures", layers && cloudLayers ? cloudLayers->getSRV() : nullptr);
    fill("starTextures", stars ? stars->getSRV() : nullptr);
    fill("moonTexture", moon ? moon->getSRV() : nullptr);
    fill("moonFilter", moonFilter ? moonFilter->getSRV() : nullptr);
}
