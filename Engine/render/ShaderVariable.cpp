#include "render/ShaderVariable.h"

#include <algorithm>

#include "render/ConstantBuffer.h"

void ShaderVariable::set(const void* bytes, uint32_t count) {
    setAt(0, bytes, count);
}

void ShaderVariable::setAt(uint32_t byteOffset, const void* bytes, uint32_t count) {
    if (!location || !bytes || byteOffset >= size)
        return;
    // Never past the member: a larger value would overwrite its neighbours.
    std::memcpy(location + byteOffset, bytes, std::min(count, size - byteOffset));
    if (buffer)
        buffer->changed = true;
}
