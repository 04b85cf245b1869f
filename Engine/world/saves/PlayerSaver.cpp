#include "world/saves/PlayerSaver.h"
#include "world/saves/ClientDataStore.h"

#include <algorithm>

PlayerSaver::PlayerSaver(ClientDataStore& store) : store(store), thread([this] { run(); }) {}

PlayerSaver::~PlayerSaver() {
    stop();
}

void PlayerSaver::saveLater(const std::wstring& playerName) {
    {
        std::lock_guard guard(mutex);
        if (!stopping) {
            if (std::find(names.begin(), names.end(), playerName) == names.end())
                names.push_back(playerName);
            wake.notify_one();
            return;
        }
    }
    store.saveIfChanged(playerName);
}

void PlayerSaver::saveChangedLater() {
    {
        std::lock_guard guard(mutex);
        if (!stopping) {
            allChanged = true;
            wake.notify_one();
            return;
        }
    }
    store.saveChanged();
}

void PlayerSaver::loadLater(const ClientSaveData& record, Loaded done) {
    {
        std::lock_guard guard(mutex);
        if (!stopping) {
            loads.push_back({record, std::move(done)});
            wake.notify_one();
            return;
        }
    }
    ClientSaveData copy = record;
    bool found = store.loadPlayer(copy);
    if (done)
        done(found, std::move(copy));
}

void PlayerSaver::flush() {
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return (names.empty() && loads.empty() && !allChanged && !busy) || finished; });
}

void PlayerSaver::stop() {
    {
        std::lock_guard guard(mutex);
        stopping = true;
        wake.notify_one();
    }
    if (thread.joinable())
        thread.join();
    idle.notify_all();
}

void PlayerSaver::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || allChanged || !names.empty() || !loads.empty(); });
        if (names.empty() && loads.empty() && !allChanged)
            break;  // stopping, nothing left
        busy = true;
        if (!loads.empty()) {
            std::deque<Load> batch;
            batch.swap(loads);
            lock.unlock();
            for (Load& load : batch) {
                bool found = store.loadPlayer(load.record);
                if (load.done)
                    load.done(found, std::move(load.record));
            }
        } else {
            bool all = allChanged;
            allChanged = false;
            std::deque<std::wstring> batch;
            batch.swap(names);
            lock.unlock();
            if (all)
                store.saveChanged();  // covers the names too
            else
                for (const std::wstring& name : batch)
                    store.saveIfChanged(name);
        }
        lock.lock();
        busy = false;
        idle.notify_all();
    }
    finished = true;
    idle.notify_all();
}
