/*
 * Stores what the client hands to its two hook interfaces in one list per kind, with a tag in a
 * common order list, so that a test on another thread can check it. Apart from the isWorldReady()
 * query, the hooks end in record(), which appends under a mutex and then wakes the thread in
 * waitFor(). A test usually waits for a condition first and then takes a copy of the list it
 * wants.
 */
#pragma once
#include "network/common/AddedGameObject.h"
#include "network/common/ClientSaveData.h"
#include "network/common/GenericPacket.h"
#include "network/client/IPlayingStateHooks.h"
#include "network/client/IVoxelChunkReceiver.h"
#include "network/common/StateChangesPacket.h"
#include "network/common/UDPPlayerUpdatePacket.h"
#include "network/common/VoxelChunkPacket.h"
#include "network/common/WorldDataPackage.h"
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// Records every hand-off of the client's network thread; the test thread
// waits on a condition with a deadline instead of sleeping.
class RecordingHooks : public Pallidor::Client::IPlayingStateHooks, public Pallidor::Client::IVoxelChunkReceiver {
public:
    using WorldDataPackage = Pallidor::Common::WorldDataPackage;
    using ClientSaveData = Pallidor::Common::ClientSaveData;
    using StateChangesPacket = Pallidor::Common::StateChangesPacket;
    using AddedGameObject = Pallidor::Common::AddedGameObject;
    using GenericPacket = Pallidor::Common::GenericPacket;
    using UDPPlayerUpdatePacket = Pallidor::Common::UDPPlayerUpdatePacket;
    using VoxelChunkPacket = Pallidor::Common::VoxelChunkPacket;

    // Atomic because the test may set it while the network thread asks through isWorldReady(),
    // which takes no lock. It starts false, so a test must set it before the client can see a
    // ready world.
    std::atomic<bool> worldReady{false};

    bool isWorldReady() const override { return worldReady; }
    void onWorldData(const WorldDataPackage& w) override { record(worlds, w, "world"); }
    void onClientSaveData(const ClientSaveData& s) override { record(saves, s, "save"); }
    void applyStateChanges(const StateChangesPacket& c) override { record(stateChanges, c, "state"); }
    void onAddObjectRequest(const AddedGameObject& o) override { record(added, o, "add"); }
    void onRemoveObjectRequest(const AddedGameObject& o) override { record(removed, o, "remove"); }
    void queueGenericPacket(const GenericPacket& p) override { record(generics, p, "generic"); }
    void queuePlayerUpdate(const UDPPlayerUpdatePacket& u) override { record(updates, u, "update"); }
    void pushChatLine(const std::wstring& line) override { record(chatLines, line, "chat"); }
    void onPlayerDisconnected(int32_t id) override { record(disconnects, id, "disconnect"); }
    // The call carries no data, so a 1 stands for it and the list's size counts the calls.
    void onPlayerListChanged() override { record(listChanges, 1, "list"); }
    void onConnectionLost() override { record(lost, 1, "lost"); }
    void applyReceivedVoxelChunk(const VoxelChunkPacket& c) override { record(chunks, c, "chunk"); }

    // Waits until pred() holds (under the lock); false at the deadline.
    template <class Pred>
    bool waitFor(Pred pred, double seconds = 5.0)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before the first sleep and again on each wake-up, so a hand-off
        // recorded earlier is not missed. It must read the lists directly: calling copy() inside
        // it would lock the same non-recursive mutex twice.
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(); });
    }
    // A copy of one list, taken under the lock.
    template <class T>
    std::vector<T> copy(const std::vector<T>& list)
    {
        std::lock_guard<std::mutex> guard(mutex);
        return list;
    }

    // While the client's thread may still call the hooks, read these lists only through copy() or
    // inside a waitFor() predicate; an append can reallocate the storage under an unlocked reader.
    std::vector<WorldDataPackage> worlds;
    std::vector<ClientSaveData> saves;
    std::vector<StateChangesPacket> stateChanges;
    std::vector<AddedGameObject> added;
    std::vector<AddedGameObject> removed;
    std::vector<GenericPacket> generics;
    std::vector<UDPPlayerUpdatePacket> updates;
    std::vector<std::wstring> chatLines;
    std::vector<int32_t> disconnects;
    std::vector<int> listChanges;
    std::vector<int> lost;
    std::vector<VoxelChunkPacket> chunks;
    // Every call in arrival order.
    std::vector<std::string> order;

private:
    template <class List, class T>
    void record(List& list, const T& value, const char* what)
    {
        {
            // One lock covers both appends, so a waiter cannot see an entry whose tag is still
            // absent from order.
            std::lock_guard<std::mutex> guard(mutex);
            list.push_back(value);
            order.push_back(what);
        }
        // The inner scope has released the mutex by now, so the woken thread need not block on it
        // here.
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
};
