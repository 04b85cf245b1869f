// Encode and decode cost of the hottest bodies: the player update sent ten
// times a second per player, and a cell-changes reply for a wave of cells.
#include "core/BinaryArchive.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/UDPPlayerUpdatePacket.h"

#include <benchmark/benchmark.h>

using namespace Pallidor::Common;

namespace {
UDPPlayerUpdatePacket sampleUpdate() {
    UDPPlayerUpdatePacket update;
    update.playerId = 3;
    update.animationState = {2};
    update.inventoryIds = {1, 2, 3, 4, 5, 6, 7, 8};
    return update;
}

// cells of a wave, each with changes voxels and one object
void sampleReply(int cells, int changes, CellBlockChanges& blocks, CellAddedObjects& objects) {
    for (int c = 0; c < cells; ++c) {
        // The index is written in base 34 over the three coordinates, so no two changes of a cell
        // share a position: i = 1200 gives 10, 1, 1, as 1200 = 10 + 34 + 1156.
        for (int i = 0; i < changes; ++i)
            blocks[uint64_t(c)].insert(
                BlockChange{uint8_t(i % 34), uint8_t(i / 34 % 34), uint8_t(i / 1156), 0, 0, 0, 1});
        AddedGameObject object;
        object.placementKey = c;
        objects[uint64_t(c)].insert(object);
    }
}
}  // namespace

static void BM_EncodePlayerUpdate(benchmark::State& state) {
    UDPPlayerUpdatePacket update = sampleUpdate();
    // DoNotOptimize keeps the compiler from dropping an encoding whose result is not used.
    for (auto _ : state)
        benchmark::DoNotOptimize(BinaryArchive::toBytes(update));
}
BENCHMARK(BM_EncodePlayerUpdate);

static void BM_DecodePlayerUpdate(benchmark::State& state) {
    std::string bytes = BinaryArchive::toBytes(sampleUpdate());
    for (auto _ : state) {
        // A fresh packet each time, so its construction and destruction are part of the measured
        // cost.
        UDPPlayerUpdatePacket update;
        BinaryArchive::fromBytes(bytes, update);
        benchmark::DoNotOptimize(update);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DecodePlayerUpdate);

// The argument is the number of voxel changes per cell; at 0 only the one object per cell is left.
static void BM_CellReplyRoundTrip(benchmark::State& state) {
    CellBlockChanges blocks;
    CellAddedObjects objects;
    sampleReply(125, int(state.range(0)), blocks, objects);
    // Encoded once outside the loop just to learn the size. The loop encodes again, and the
    // throughput counts the body once per round trip although it is both written and read.
    std::string bytes = BinaryArchive::toBytes(blocks, objects);
    for (auto _ : state) {
        CellBlockChanges readBlocks;
        CellAddedObjects readObjects;
        BinaryArchive::fromBytes(BinaryArchive::toBytes(blocks, objects), readBlocks, readObjects);
        benchmark::DoNotOptimize(readBlocks);
    }
    state.counters["bodyBytes"] = double(bytes.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
// With 125 cells, the largest case carries 125 * 256 = 32000 changes.
BENCHMARK(BM_CellReplyRoundTrip)->Arg(0)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
