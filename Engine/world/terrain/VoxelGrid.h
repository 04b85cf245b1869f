#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "world/terrain/Voxel.h"

// A cell's 34 by 34 by 34 voxels, laid out (z * 34 + x) * 34 + y. A grid
// being built or edited is dense; a finished grid of one material all
// through (most cells lie wholly above or below the surface) keeps two
// words instead: the voxel of the points the vertex pass visits (0..32 on
// every axis) and the voxel of the far layers (33 on some axis), which it
// never visits. Reads go through one accessor whatever the form; writes take
// the dense storage, which a compact grid makes first.
class VoxelGrid {
public:
    static constexpr int kGrid = 34;
    static constexpr int kPoints = kGrid * kGrid * kGrid;

    // Dense, every voxel zero (storage from the shared pool).
    VoxelGrid();
    // Compact: `inner` at the points 0..32, `outer` on the far layers.
    VoxelGrid(Voxel inner, Voxel outer);
    VoxelGrid(const VoxelGrid& other);
    VoxelGrid& operator=(const VoxelGrid& other);
    ~VoxelGrid();

    Voxel operator[](int i) const { return compactForm ? compactAt(i) : dense[static_cast<std::size_t>(i)]; }
    std::uint8_t material(int i) const { return (*this)[i].material; }
    bool isCompact() const { return compactForm; }
    // The dense voxels; null while compact.
    const Voxel* data() const { return compactForm ? nullptr : dense.data(); }
    // The dense voxels for writing; a compact grid is expanded first.
    Voxel* writable();
    Voxel& edit(int i) { return writable()[i]; }
    // Turns a dense grid of one material into the compact form when its
    // voxels are exactly those the two words give back; true when compact.
    bool compact();
    // The single material of a compact grid (0 when dense).
    std::uint8_t compactMaterial() const { return compactForm ? inner.material : 0; }
    // Heap the grid holds.
    std::size_t heapBytes() const { return dense.capacity() * sizeof(Voxel); }
    static constexpr std::size_t size() { return kPoints; }

    friend bool operator==(const VoxelGrid& a, const VoxelGrid& b);

    // Iterates the voxels by value in index order.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Voxel;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Voxel;
        Iterator(const VoxelGrid* grid, int index) : grid(grid), index(index) {}
        Voxel operator*() const { return (*grid)[index]; }
        Iterator& operator++() {
            ++index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index == b.index; }

    private:
        const VoxelGrid* grid;
        int index;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, kPoints); }

private:
    static bool onFarLayer(int i) {
        const int y = i % kGrid, x = (i / kGrid) % kGrid, z = i / (kGrid * kGrid);
        return x == kGrid - 1 || y == kGrid - 1 || z == kGrid - 1;
    }
    Voxel compactAt(int i) const { return onFarLayer(i) ? outer : inner; }
    void giveBack();

    std::vector<Voxel> dense;
    Voxel inner{}, outer{};
    bool compactForm = false;
};
