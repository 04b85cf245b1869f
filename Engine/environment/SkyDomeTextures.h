#pragma once
#include <memory>

#include "render/TextureArray.h"

class ContentManager;
class GameConfig;
class Shader;
class Texture;

// The sky dome's pictures: the three 2-D cloud layers with their heights,
// the star mask and colours, the moon and its round filter. Missing files
// leave their slot empty (the dome draws without them).
class SkyDomeTextures {
public:
    SkyDomeTextures(ContentManager& content, const GameConfig* config);
    ~SkyDomeTextures();
    SkyDomeTextures(const SkyDomeTextures&) = delete;
    SkyDomeTextures& operator=(const SkyDomeTextures&) = delete;

    bool hasCloudLayers() const { return cloudLayers && cloudLayers->getSRV(); }
    // Fills the dome shader's slots; the cloud layers only with `layers`.
    void bind(Shader& shader, bool layers) const;

private:
    ContentManager& content;
    std::unique_ptr<TextureArray> cloudLayers;
    std::unique_ptr<TextureArray> stars;
    Texture* moon = nullptr;
    Texture* moonFilter = nullptr;
};
