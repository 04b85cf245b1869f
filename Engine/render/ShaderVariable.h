#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

class ConstantBuffer;

// A handle to one constant-buffer member, found by name once. Setting it
// copies the bytes into the buffer's CPU copy and marks the buffer changed; an
// empty handle ignores sets.
class ShaderVariable {
public:
    ShaderVariable() = default;
    ShaderVariable(uint8_t* location, uint32_t size, ConstantBuffer* buffer)
        : location(location), size(size), buffer(buffer) {}

    void set(const void* bytes, uint32_t count);
    template <typename T>
    void set(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        set(&value, uint32_t(sizeof(T)));
    }
    // Writes into an array variable at the element offset in bytes.
    void setAt(uint32_t byteOffset, const void* bytes, uint32_t count);

    bool empty() const { return location == nullptr; }
    void point(uint8_t* newLocation, uint32_t newSize, ConstantBuffer* newBuffer) {
        location = newLocation;
        size = newSize;
        buffer = newBuffer;
    }
    uint8_t* getLocation() const { return location; }
    uint32_t getSize() const { return size; }
    ConstantBuffer* getBuffer() const { return buffer; }

private:
    uint8_t* location = nullptr;
    uint32_t size = 0;  // member size: sets never write past it
    ConstantBuffer* buffer = nullptr;
};
