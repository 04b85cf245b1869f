#pragma once
#include "network/common/ClientSaveData.h"
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ClientDataStore;

// Reads and writes player files on a thread of its own, so that the thread
// serving the network never waits for a disk. Each save request saves what
// changed since the last save; requests for a name already waiting are
// merged. Reads go before waiting saves (a player waits for its own read;
// the store answers it from memory while a change is unsaved).
class PlayerSaver {
public:
    using ClientSaveData = Pallidor::Common::ClientSaveData;
    // The record, and whether it was found in the store or its file.
    using Loaded = std::function<void(bool found, ClientSaveData record)>;

    explicit PlayerSaver(ClientDataStore& store);
    ~PlayerSaver();
    PlayerSaver(const PlayerSaver&) = delete;
    PlayerSaver& operator=(const PlayerSaver&) = delete;

    void saveLater(const std::wstring& playerName);
    // Every player changed since the last save.
    void saveChangedLater();
    // ClientDataStore::loadPlayer for record.playerName, then done with the
    // result, on the thread (on the caller's once stopped).
    void loadLater(const ClientSaveData& record, Loaded done);
    // Returns once every request made so far is written.
    void flush();
    // Finishes the waiting requests and ends the thread; later requests are
    // written on the caller's thread.
    void stop();

private:
    void run();

    ClientDataStore& store;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    struct Load {
        ClientSaveData record;
        Loaded done;
    };

    std::deque<std::wstring> names;
    std::deque<Load> loads;
    bool allChanged = false;
    bool busy = false;
    bool stopping = false;
    bool finished = false;
    std::thread thread;
};
