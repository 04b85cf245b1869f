#pragma once
#include <cstdint>

// Name of a cell: (x * 2642245 + y) * 2642245 + z over its cell coordinates.
using cellKey = std::uint64_t;

constexpr std::uint64_t kCellKeyAxis = 2642245ull;
constexpr std::uint64_t kCellKeyPlane = kCellKeyAxis * kCellKeyAxis;  // 6981458640025

// Plain triple of cell coordinates. The world holds non-negative cells only;
// a negative coordinate makes a key that decodes near 2642245 and so never
// matches a loaded cell.
struct CellCoord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    // Unsigned arithmetic: the signed form overflows from x = 1,321,123 on,
    // while the wrapped unsigned result is the same bits the signed form means.
    constexpr cellKey toKey() const {
        return (static_cast<std::uint64_t>(static_cast<std::int64_t>(x)) * kCellKeyAxis +
                static_cast<std::uint64_t>(static_cast<std::int64_t>(y))) *
                   kCellKeyAxis +
               static_cast<std::uint64_t>(static_cast<std::int64_t>(z));
    }
    static constexpr CellCoord fromKey(cellKey key) {
        return CellCoord{static_cast<std::int32_t>(key / kCellKeyPlane),
                         static_cast<std::int32_t>((key % kCellKeyPlane) / kCellKeyAxis),
                         static_cast<std::int32_t>(key % kCellKeyAxis)};
    }
    friend constexpr bool operator==(const CellCoord&, const CellCoord&) = default;
};

// One past the largest key of a cell with coordinates inside the axis.
constexpr std::uint64_t kCellKeyLimit = kCellKeyPlane * kCellKeyAxis;
constexpr bool isValidCellKey(cellKey key) {
    return key < kCellKeyLimit;
}

constexpr cellKey makeCellKey(std::int32_t x, std::int32_t y, std::int32_t z) {
    return CellCoord{x, y, z}.toKey();
}
