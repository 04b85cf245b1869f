#pragma once
#include <vector>

#include "core/System.h"
#include "render/D3DObject.h"

namespace gpu {
class ShaderResourceView;
class UnorderedAccessView;
class Buffer;
}

// A resource cell: the view a user last stored, read when a pass is applied.
template <typename View>
struct ResourceCell {
    View* view = nullptr;
};
using SRVCell = ResourceCell<gpu::ShaderResourceView>;
using UAVCell = ResourceCell<gpu::UnorderedAccessView>;

// Per stage, what its entry point uses, in register order from 0.
struct StageBindings {
    std::vector<gpu::Buffer*> constantBuffers;  // entries may be none
    std::vector<SRVCell*> srvCells;
    std::vector<UAVCell*> uavCells;
};

// One pass of a Shader, taken by position. apply binds the stage objects and
// the resources the cells hold now; end unbinds the views.
class ShaderPass : public D3DObject, public System {
public:
    ~ShaderPass() override;
    virtual void apply() = 0;
    virtual void end() = 0;
};
