/*
 * Replaces the executable's global operator new and delete to record the largest single request,
 * and builds the sample bodies that the archive tests encode, damage and decode. The replaced
 * operators go through allocate(), which records while start() has set the shared flag.
 * sampleBodies() passes values to sample(), which wraps them in closures that encode, decode and
 * compare; the comparison goes through deepEqual().
 */
#include "ArchiveTestSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialized, so both are ready for allocations made by static constructors; atomic
// because several threads may allocate at once.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

// Notes the request before malloc, so one that fails still counts. It must not use new itself,
// which would recurse.
void* allocate(size_t size) {
    if (watching.load(std::memory_order_relaxed)) {
        size_t seen = largest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen. With size 300 and seen 100, if another thread stores 500
        // first, seen becomes 500 and the loop ends with 500 kept.
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, which would be taken below for exhausted memory.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

// Starts over from zero, so measurements cannot nest: a second start() discards what the first had
// seen.
void AllocationWatch::start() {
    largest = 0;
    watching = true;
}

size_t AllocationWatch::stop() {
    watching = false;
    return largest;
}

#include "core/BinaryArchive.h"
#include "network/common/CellChangeMaps.h"
#include "network/common/ClientSaveData.h"
#include "network/common/GenericPacket.h"
#include "network/common/HandshakePacket.h"
#include "network/common/MessageType.h"
#include "network/common/StateChangesPacket.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"

using namespace Pallidor::Common;

namespace {
// Values equal field by field; hash containers compared by membership, since
// their order carries no meaning (a record's own == may look at some fields only).
template <class T>
bool deepEqual(const T& a, const T& b) {
    using namespace BinaryArchive::detail;
    if constexpr (isArchivePrimitive<T>) {
        return a == b;
    } else if constexpr (IsMap<T>::value) {
        // Equal sizes and unique keys make one direction enough: if each key of a is in b, b has
        // no others.
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a) {
            auto found = b.find(key);
            if (found == b.end() || !deepEqual(value, found->second))
                return false;
        }
        return true;
    } else if constexpr (IsSet<T>::value) {
        if (a.size() != b.size())
            return false;
        for (const auto& element : a) {
            // find() goes by the set's own equality, which may skip fields, so the element found
            // is compared again in full.
            auto found = b.find(element);
            if (found == b.end() || !deepEqual(element, *found))
                return false;
        }
        return true;
    } else {
        // Records are compared through their encoding, which covers the fields that are sent and
        // leaves out others.
        return BinaryArchive::toBytes(a) == BinaryArchive::toBytes(b);
    }
}

template <class... T>
SampleBody sample(std::string name, T... values) {
    SampleBody body;
    body.name = std::move(name);
    body.encode = [=](int width) { return BinaryArchive::toBytesWithWidth(width, values...); };
    body.decodeAndEncode = [](std::string_view bytes, int width) {
        std::tuple<T...> decoded;
        // The values are read in order from one archive, so a body of two, such as the cell
        // changes reply, takes a single call.
        std::apply([&](auto&... v) { BinaryArchive::fromBytesWithWidth(bytes, width, v...); }, decoded);
        return std::apply([&](const auto&... v) { return BinaryArchive::toBytesWithWidth(width, v...); }, decoded);
    };
    body.decodesToSameValues = [=](std::string_view bytes, int width) {
        std::tuple<T...> decoded;
        std::apply([&](auto&... v) { BinaryArchive::fromBytesWithWidth(bytes, width, v...); }, decoded);
        std::tuple<T...> sent{values...};
        return std::apply(
            [&](const auto&... d) {
                // Expands both tuples side by side, pairing the first decoded value with the first
                // sent, and stops at the first difference.
                return std::apply([&](const auto&... s) { return (deepEqual(d, s) && ...); }, sent);
            },
            decoded);
    };
    return body;
}

AddedGameObject sampleObject(uint64_t cell, int32_t type, double key) {
    AddedGameObject object;
    object.cellKey = cell;
    object.typeId = type;
    object.placementKey = key;
    object.position = {-1.5, 70.25, 3e6};
    object.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    object.scale = 2.5f;
    object.fromGeneration = true;
    return object;
}
}  // namespace

std::vector<SampleBody> sampleBodies() {
    std::vector<SampleBody> bodies;
    // The emoji lies above U+FFFF, so in the archive's two-byte units it takes a surrogate pair:
    // the 8 characters of the name become 9 units.
    bodies.push_back(sample("handshake", HandshakePacket{L"Pl\u00e4yer \U0001F600", L"0.5.3918"}));

    WorldDataPackage world;
    world.seed = -12345;
    world.generatorName = L"Standard";
    world.generatorVersion = 3;
    world.saveFile = L"Saves/World 1";
    world.playerName = L"Host";
    world.timeOfDay = 1234.5f;
    world.gameMode = 2;
    world.worldSize = 10;
    world.isOperator = true;
    world.worldCenter = {1.0, 2.0, 3.0};
    world.minPlayers = 4;
    bodies.push_back(sample("world data", world));

    bodies.push_back(sample("client save data", ClientSaveData{L"Player", {10.5, 64.0, -7.25}, 1.25f, 6.0f}));
    bodies.push_back(sample("state changes", StateChangesPacket{7, {3, 0, 255}}));
    bodies.push_back(sample("portability map", PortabilityMap{{L"Oak Tree", 0}, {L"Campfire", 1}, {L"Axe", 2}}));

    // 6981458640025 is above 2^32, so a key cut to 32 bits would show.
    bodies.push_back(sample("cell request", CellKeyList{1, 6981458640025ull, 42}));
    CellBlockChanges blocks;
    blocks[5].insert(BlockChange{1, 2, 3, 4, 5, 6, 7});
    blocks[5].insert(BlockChange{33, 33, 33, 255, 0, 128, 9});
    blocks[9].insert(BlockChange{0, 0, 0, 0, 0, 0, 0});
    CellAddedObjects objects;
    objects[5].insert(sampleObject(5, 3, 17.5));
    objects[5].insert(sampleObject(5, 4, -2.0));
    bodies.push_back(sample("cell changes reply", blocks, objects));

    AddedGameObject placed = sampleObject(77, 12, 99.0);
    bodies.push_back(sample("add game object", placed));

    PlayerStatusMap players;
    players[1] = PlayerStatusPacket{L"Anna", 3, 0, 0, 10.0f};
    players[2] = PlayerStatusPacket{L"Ben", 1, 0, 0, 10.0f};
    bodies.push_back(sample("player list", players));

    // The voxel vector carries its own count, so two voxels can go with a 3 by 3 by 3 box.
    VoxelChunkPacket chunk;
    chunk.voxels = {{1, 2, 3, 4, 0}, {9, 9, 9, 0, 26}};
    chunk.sizeX = 3;
    chunk.sizeY = 3;
    chunk.sizeZ = 3;
    chunk.originX = 31;
    chunk.originY = 5;
    chunk.originZ = 0;
    chunk.baseKey = 123456789;
    bodies.push_back(sample("voxel chunk", chunk));

    GenericPacket generic;
    generic.type = eGenericPacketHealthChange;
    generic.sourceId = -1;
    generic.targetId = 2;
    generic.value = -2.5;
    generic.result = 7.5;
    generic.includeSender = true;
    generic.text = L"/kick Ben";
    bodies.push_back(sample("generic", generic));

    UDPPlayerUpdatePacket update;
    update.playerId = 3;
    update.position = {100.0, 65.5, 200.0};
    update.moveDirection = {0.5, 0.0, -0.5};
    update.lookPitch = -0.5f;
    update.lookYaw = 3.0f;
    // Two separate bits, 9 in all, so losing either one changes the value.
    update.stateFlags = 1 | 8;
    update.animationState = {4};
    update.inventoryIds = {1, 2, 3};
    update.gear.paletteBlend = 0.25f;
    update.gear.leftArm = 1;
    update.gear.rightArm = 2;
    update.gear.leftLeg = 1;
    update.gear.torso = 4;
    update.gear.hips = 1;
    update.gear.backpack = 1;
    update.gear.heldItemId = 17;
    update.gear.heldItemDurability = 0.75f;
    update.gear.hairStyle = 8;
    update.gear.appearanceExtra = 9;
    bodies.push_back(sample("player update", update));
    return bodies;
}
