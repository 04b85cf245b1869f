#pragma once
#include "core/System.h"
#include "render/D3DObject.h"
#include "render/LuminanceVars.h"
#include "render/ShaderPass.h"
#include "render/StructuredBuffer.h"

class DiffuseBuffer;
class Shader;

// The frame's average luminance: one compute group samples the lit picture
// and updates a one-element buffer kept from frame to frame.
class AverageLuminance : public D3DObject, public System {
public:
    ~AverageLuminance() override;
    void initialize();
    // Runs the update over the diffuse buffer's full-size picture.
    void update(DiffuseBuffer& diffuse);
    StructuredBuffer<LuminanceVars>& getBuffer() { return buffer; }

private:
    StructuredBuffer<LuminanceVars> buffer;
    Shader* shader = nullptr;
    ShaderPass* pass = nullptr;
    SRVCell* inputTexture = nullptr;
    UAVCell* sharedLuminanceVars = nullptr;
};
