#pragma once
#include <memory>
#include <string>

#include "core/System.h"
#include "render/D3DObject.h"
#include "render/ShaderPass.h"

class DiffuseBuffer;
class DataFile;
class Shader;
class ShaderVariable;
class IFrameRecorder;
namespace gpu {
class RenderTargetView;
class ShaderResourceView;
}

// Extracts the bright parts of the lit picture into a half-size target,
// blurring them across as it goes, and blurs them down; its last pass adds them to the picture as it tone-maps
// it into the back buffer, in place of the tone map's own pass.
class BloomEffect : public D3DObject, public System {
public:
    ~BloomEffect() override;
    void initialize(float width, float height);
    // Both targets anew at half the window size.
    void createTargets(float width, float height);
    // The extract (blurred across) and the blur down.
    void apply(DiffuseBuffer& diffuse);
    // The picture with the blurred bloom added, tone-mapped into the target
    // (the tone curve's constants set beforehand); false when the pass
    // cannot run, so that the caller tone-maps without it.
    bool composite(DiffuseBuffer& diffuse, gpu::RenderTargetView* target);
    // The number callback of the "Bloom" block: exact keys only.
    void parseSetting(const std::wstring& key, double value);
    void writeSettings(DataFile& file, std::ostream& out) const;

    // (1 / (width / 2), 1 / (height / 2)).
    static void pixelWidth(float width, float height, float out[2]);

    float threshold = 0.247f;
    float blurRadius = 0.47f;
    float strength = 0.94f;
    float saturation = 0.5f;

    DiffuseBuffer* getBrightTarget() const { return bright.get(); }
    DiffuseBuffer* getBlurTarget() const { return blur.get(); }
    void setRecorder(IFrameRecorder* r) { recorder = r; }
    // The luminance record the extract reads the exposure from (last frame's).
    void setLuminance(gpu::ShaderResourceView* view) { luminanceView = view; }

private:
    void runPass(int index, DiffuseBuffer* input, bool inputIsBloom, DiffuseBuffer& target);
    std::unique_ptr<DiffuseBuffer> bright, blur;
    Shader* shader = nullptr;
    ShaderPass* passes[4] = {};
    ShaderVariable *thresholdVar = nullptr, *blurRadiusVar = nullptr, *strengthVar = nullptr, *pixelWidthVar = nullptr,
                   *saturationVar = nullptr;
    SRVCell *inputTexture = nullptr, *bloomTexture = nullptr, *sharedLuminanceVars = nullptr;
    float width = 0.0f, height = 0.0f;
    IFrameRecorder* recorder = nullptr;
    gpu::ShaderResourceView* luminanceView = nullptr;
    // Whether this frame's blurs ran, so that the composite has a bloom to add.
    bool bloomed = false;
};
