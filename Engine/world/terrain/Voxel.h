#pragma once
#include <cstdint>

// One grid point of a cell: the contoured surface's vertex inside the voxel's
// unit cube (1/255 steps per axis) and the material (0 is empty).
struct Voxel {
    std::uint8_t deltaX = 0;
    std::uint8_t deltaY = 0;
    std::uint8_t deltaZ = 0;
    std::uint8_t material = 0;

    // The cell grid reads the four bytes as one little-endian word, material on top.
    constexpr std::uint32_t toWord() const {
        return std::uint32_t(deltaX) | (std::uint32_t(deltaY) << 8) | (std::uint32_t(deltaZ) << 16) |
               (std::uint32_t(material) << 24);
    }
    static constexpr Voxel fromWord(std::uint32_t w) {
        return Voxel{std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)};
    }
    constexpr bool isSolid() const { return material != 0; }
    friend constexpr bool operator==(const Voxel&, const Voxel&) = default;
};
static_assert(sizeof(Voxel) == 4);

// Codes that exist only while a cell is built.
constexpr std::uint8_t kWorldCaveWallCode = 253;
constexpr std::uint8_t kBiomeCaveWallCode = 254;
constexpr std::uint8_t kUnassignedGroundCode = 255;
constexpr std::uint8_t kFirstBuildCode = 253;
