#pragma once
#include <GL/glcorearb.h>

#include "Platform/GL/GpuTypes.h"

// GL's names for a device format (internal use of the device layer).
namespace gpu {
struct GlFormat {
    GLenum internalFormat = 0;
    GLenum format = 0;  // pixel transfer
    GLenum type = 0;
    GLint components = 0;  // vertex attributes
    GLenum attribType = 0;
    bool normalized = false;
    bool integer = false;
};
GlFormat glFormat(GpuFormat format);
// The format a texture is stored in: depth textures cannot be typeless in GL,
// the depth format stands for both views.
GpuFormat storageFormatOf(const Texture2DDesc& desc);
}
