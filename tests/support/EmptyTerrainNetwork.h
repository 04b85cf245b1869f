/*
 * Answers terrain queries with no traffic at all: a cell request raises the changes flag at once,
 * the getters report what was fixed at construction, and either clear call lowers the flag again.
 */
#pragma once
#include <atomic>

#include "network/common/CellChangeMaps.h"
#include "network/common/TerrainNetwork.h"

// A server that knows no changes: every cell request is answered at once.
// holdsEntries: whether it claims an (empty) entry for every cell asked.
struct EmptyTerrainNetwork : TerrainNetwork {
    explicit EmptyTerrainNetwork(bool holdsEntries = false) : holdsEntries(holdsEntries) {}
    void sendCellChangeRequest(const std::vector<std::uint64_t>&) override {
        // No method here raises pending; if a test sets it to hold a request open, the next
        // request ends that.
        pending = false;
        changes = true;
    }
    bool isCellRequestPending() const override { return pending; }
    bool hasChangesReceived() const override { return changes; }
    void clearCellRequestFlags() override { pending = changes = false; }
    // The cell id is ignored, so clearing one cell lowers the flag for all; pending keeps its
    // value.
    void clearCellChanges(std::uint64_t) override { changes = false; }
    // The caller's set is left untouched, even when the result is true.
    bool getBlockChanges(std::uint64_t, Pallidor::Common::BlockChangeSet&) const override { return holdsEntries; }
    bool getAddedGameObjects(std::uint64_t, Pallidor::Common::AddedObjectSet&) const override { return holdsEntries; }
    std::int32_t getPortabilityId(const std::wstring&) const override { return -1; }
    std::wstring getPortabilityName(std::int32_t) const override { return {}; }
    void sendAddGameObject(const Pallidor::Common::AddedGameObject&) override {}
    void sendRemoveGameObject(const Pallidor::Common::AddedGameObject&) override {}
    void sendVoxelChunk(const Pallidor::Common::VoxelChunkPacket&) override {}

    const bool holdsEntries;
    std::atomic<bool> pending{false}, changes{false};
};
