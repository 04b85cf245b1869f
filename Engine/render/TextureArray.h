#pragma once
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GL/GpuDevice.h"
#include "core/System.h"
#include "render/D3DObject.h"

// One array texture with one view over all its slices.
class TextureArray : public System, public D3DObject {
public:
    struct ParticleKind {
        uint32_t cellSize = 0;
        uint32_t frameCount = 1;
        std::vector<std::wstring> files;
    };

    TextureArray() = default;
    ~TextureArray() override;
    // Files are resolved paths; nullKind 0..3 puts a fallback at slice 0.
    bool create(const std::vector<std::wstring>& files, gpu::GpuFormat format, int nullKind);
    // Square 8-bit images of one size, mipmapped; alphaBounds, when given,
    // receives each slice's AlphaBounds, one rectangle per level.
    static std::unique_ptr<TextureArray> fromImageFiles(const std::vector<std::wstring>& files,
                                                        std::vector<std::vector<glm::vec4>>* alphaBounds = nullptr);
    static std::unique_ptr<TextureArray> fromParticleTextures(std::vector<ParticleKind>& kinds);
    void release();

    gpu::ShaderResourceView* getSRV() const { return srv.get(); }
    const std::shared_ptr<gpu::ShaderResourceView>& view() const { return srv; }

private:
    std::shared_ptr<gpu::ShaderResourceView> srv;
};
