/*
 * Gives the GPU tests one shared device, made on first use, and a float to half conversion for
 * their expected values.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/GL/GpuDevice.h"

// One headless device per test program (EGL surfaceless, llvmpipe in CI).
inline gpu::Device* testDevice() {
    // The static initialiser runs once, so a failed creation is reported once and later callers
    // get the same null, which they have to check.
    static std::unique_ptr<gpu::Device> device = [] {
        std::string error;
        auto d = gpu::Device::createHeadless(320, 180, error);
        if (!d)
            ADD_FAILURE() << "no headless GL 4.5 device: " << error;
        return d;
    }();
    return device.get();
}

// Moves the exponent from bias 127 to 15 and keeps the top 10 mantissa bits: 1.0 gives exponent 15
// and 0x3C00. Extra bits are cut, not rounded; values below the normal half range become signed
// zero and too large ones infinity.
inline uint16_t toHalf(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    uint32_t sign = (x >> 16) & 0x8000, exp = (x >> 23) & 0xFF, mant = x & 0x7FFFFF;
    if (exp == 0)
        return uint16_t(sign);
    int e = int(exp) - 127 + 15;
    if (e >= 31)
        return uint16_t(sign | 0x7C00);
    if (e <= 0)
        return uint16_t(sign);
    return uint16_t(sign | (uint32_t(e) << 10) | (mant >> 13));
}
