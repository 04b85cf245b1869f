#pragma once
#include "world/saves/SaveFileGuard.h"
#include "network/common/ClientSaveData.h"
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

    // Replaces the player's entry (same name) or adds it.
    void store(const ClientSaveData& record);
    // The stored entry of that name, when there is one.
    bool find(const std::wstring& playerName, ClientSaveData& out);

    // Creates the folders as needed and writes the file through a temporary
    // file; false on a refused name or any failure.
    bool savePlayer(const ClientSaveData& record);
    // Fills the record from the file of record.playerName; false (record
    // unchanged) when the name is refused, the file is missing or unreadable.
    // An unreadable file is copied aside before any later save may replace it.
    bool loadPlayer(ClientSaveData& record);
    // savePlayer for a copy of every stored record; always true.
    bool saveAll();

    static bool isSafePlayerName(const std::wstring& name);

private:
    std::wstring playerFile(const std::wstring& playerName);

    std::wstring folder;
    std::mutex lock;
    std::unordered_map<std::wstring, ClientSaveData> players;
    SaveFileGuard unreadableFiles;
};
