/*
 * Turns the client's queue of variant events into plain vectors that a test can inspect. Waiting
 * and copying both pump first: each drained event is visited, and the record overload for its type
 * appends the payload to its own list and a short tag to the common order list. The lists carry no
 * lock, so pumping and reading belong on one thread. Without an attached client a pump does
 * nothing and the lists stay as they are.
 */
#pragma once
#include "network/client/NetworkEvent.h"
#include "network/client/Vessan.h"
#include <chrono>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// Drains a client's event queue on the test thread into one list per kind
// (and the order of kinds); waits poll the queue against a deadline instead
// of sleeping.
class EventRecorder {
public:
    using WorldDataPackage = Pallidor::Common::WorldDataPackage;
    using ClientSaveData = Pallidor::Common::ClientSaveData;
    using StateChangesPacket = Pallidor::Common::StateChangesPacket;
    using AddedGameObject = Pallidor::Common::AddedGameObject;
    using GenericPacket = Pallidor::Common::GenericPacket;
    using UDPPlayerUpdatePacket = Pallidor::Common::UDPPlayerUpdatePacket;
    using VoxelChunkPacket = Pallidor::Common::VoxelChunkPacket;

    // The pointer is borrowed, so the client must outlive the last pump, or attach(nullptr) must
    // come first. Attaching another client keeps what was recorded so far.
    void attach(Pallidor::Client::Vessan* value) { client = value; }

    // Takes every queued event.
    void pump() {
        if (!client)
            return;
        client->events().drain(
            [this](Pallidor::Client::NetworkEvent& event) { std::visit([this](auto& e) { record(e); }, event); });
    }
    // Pumps until pred() holds; false at the deadline.
    template <class Pred>
    bool waitFor(Pred pred, double seconds = 5.0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Pumping before the test and testing before the deadline check gives the predicate
            // one try on fresh events even when seconds is 0.
            pump();
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
    }
    // One list after a pump.
    template <class T>
    std::vector<T> copy(const std::vector<T>& list) {
        // The argument is normally one of this recorder's own lists, bound by reference, so events
        // taken by this pump are part of the copy.
        pump();
        return list;
    }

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
    // Every event in arrival order.
    std::vector<std::string> order;

private:
    template <class List, class T>
    void add(List& list, const T& value, const char* what) {
        list.push_back(value);
        order.push_back(what);
    }
    void record(const Pallidor::Client::WorldDataEvent& e) { add(worlds, e.world, "world"); }
    void record(const Pallidor::Client::ClientSaveDataEvent& e) { add(saves, e.save, "save"); }
    void record(const Pallidor::Client::StateChangesEvent& e) { add(stateChanges, e.changes, "state"); }
    void record(const Pallidor::Client::ObjectAddRequestEvent& e) { add(added, e.object, "add"); }
    void record(const Pallidor::Client::ObjectRemoveRequestEvent& e) { add(removed, e.object, "remove"); }
    void record(const Pallidor::Client::GenericPacketEvent& e) { add(generics, e.packet, "generic"); }
    void record(const Pallidor::Client::PlayerUpdateEvent& e) { add(updates, e.update, "update"); }
    void record(const Pallidor::Client::ChatLineEvent& e) { add(chatLines, e.line, "chat"); }
    void record(const Pallidor::Client::PlayerDisconnectedEvent& e) { add(disconnects, e.playerId, "disconnect"); }
    // Nothing of the event is kept, so a 1 stands for it and the list's size is the number of
    // notifications.
    void record(const Pallidor::Client::PlayerListChangedEvent&) { add(listChanges, 1, "list"); }
    void record(const Pallidor::Client::ConnectionLostEvent&) { add(lost, 1, "lost"); }
    void record(const Pallidor::Client::VoxelChunkEvent& e) { add(chunks, e.chunk, "chunk"); }

    Pallidor::Client::Vessan* client = nullptr;
};
