#pragma once
#include "world/saves/SaveFileGuard.h"
#include "network/common/ClientSaveData.h"
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

// The last known state of each player of a world. Each player's record is
// "<world folder>/<name>/playerSave.dat" (binary archive, x64 form: header,
// position x y z, pitch, yaw, name; no class preambles).
//
// Names come from remote clients and become folder names, so a name that is
// not one plain folder name (path separators, "..", control characters,
// unpaired surrogates, empty or too long) is never written or read.
class ClientDataStore {
public:
    using ClientSaveData = Pallidor::Common::ClientSaveData;

    static constexpr int kArchiveSizeWidth = 8;
    static constexpr const wchar_t* kSaveFileName = L"/playerSave.dat";

    ClientDataStore();
    ClientDataStore(const ClientDataStore&) = delete;
    ClientDataStore& operator=(const ClientDataStore&) = delete;

    void setFolder(const std::wstring& worldFolder);
    std::wstring getFolder();

    // Replaces the player's entry (same name) or adds it; the entry then
    // counts as changed until it is saved.
    void store(const ClientSaveData& record);
    // The stored entry of that name, when there is one.
    bool find(const std::wstring& playerName, ClientSaveData& out);

    // Creates the folders as needed and writes the file through a temporary
    // file; false on a refused name or any failure.
    bool savePlayer(const ClientSaveData& record);
    // Fills the record from the file of record.playerName; false (record
    // unchanged) when the name is refused, the file is missing or unreadable.
    // An unreadable file is copied aside before any later save may replace it.
    // A stored entry not saved yet is newer than the file and is taken instead
    // (a player who rejoins before the saver wrote the file).
    bool loadPlayer(ClientSaveData& record);
    // savePlayer for a copy of every stored record; always true.
    bool saveAll();
    // The player's entry, when it changed since its last save; false when
    // there was nothing to write or the write failed.
    bool saveIfChanged(const std::wstring& playerName);
    // Every entry changed since its last save; the number written.
    size_t saveChanged();
    bool hasUnsavedChange(const std::wstring& playerName);

    // Called before each player file is written, on the writing thread.
    void setBeforeWrite(std::function<void(const std::wstring& playerName)> hook);
    // Called before each player file is read, on the reading thread.
    void setBeforeRead(std::function<void(const std::wstring& playerName)> hook);

    static bool isSafePlayerName(const std::wstring& name);

private:
    struct Entry {
        ClientSaveData record;
        uint64_t version = 0;
        uint64_t savedVersion = 0;
    };

    std::wstring playerFile(const std::wstring& playerName);
    // Writes the copy and marks that version saved on success.
    bool saveVersion(const ClientSaveData& record, uint64_t version);

    std::wstring folder;
    std::mutex lock;
    std::unordered_map<std::wstring, Entry> players;
    std::function<void(const std::wstring&)> beforeWrite;
    std::function<void(const std::wstring&)> beforeRead;
    SaveFileGuard unreadableFiles;
};
