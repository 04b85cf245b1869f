#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class ClientDataStore;

// Writes player files on a thread of its own, so that the thread serving the
// network never waits for a disk. Each request saves what changed since the
// last save; requests for a name already waiting are merged.
class PlayerSaver {
public:
    explicit PlayerSaver(ClientDataStore& store);
    ~PlayerSaver();
    PlayerSaver(const PlayerSaver&) = delete;
    PlayerSaver& operator=(const PlayerSaver&) = delete;

    void saveLater(const std::wstring& playerName);
    // Every player changed since the last save.
    void saveChangedLater();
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
    std::deque<std::wstring> names;
    bool allChanged = false;
    bool busy = false;
    bool stopping = false;
    bool finished = false;
    std::thread thread;
};
