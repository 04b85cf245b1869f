/*
 * Holds the latest record of each player in memory and writes it to one file per player. store
 * replaces the record and raises its version; the save methods copy records under the lock, write
 * them without it, and then note the version that reached the disk. A record counts as unsaved
 * while the two versions differ, and loadPlayer prefers such a record to the older file. The lock
 * guards the folder, the hooks and the player table.
 */
#include "world/saves/ClientDataStore.h"

#include "core/BinaryArchive.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
// UTF-8 bytes most file systems take in one name.
constexpr size_t kMaxNameBytes = 255;

fs::path storePath(const std::wstring& path) {
    return fs::path(toNarrow(path));
}

void logServer(const wchar_t* format, const std::wstring& path = {}) {
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelNetworkServer, ePriorityInfo, format, path.c_str());
}
}  // namespace

ClientDataStore::ClientDataStore() {
    players.max_load_factor(1.0f);
    players.rehash(16);
}

// The name becomes part of a path, so it must not hold separators or lead to another folder. Any
// ".." is refused, even inside a name such as "a..b".
bool ClientDataStore::isSafePlayerName(const std::wstring& name) {
    if (name.empty() || name == L"." || name.find(L"..") != std::wstring::npos)
        return false;
    size_t utf8Bytes = 0;
    for (wchar_t c : name) {
        uint32_t cp = uint32_t(c);
        if (c == L'/' || c == L'\\' || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
            return false;
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;  // no file-system spelling
        // The limit counts encoded bytes, not characters: 127 letters of two bytes make 254 and
        // pass, 128 make 256 and fail.
        utf8Bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    }
    return utf8Bytes <= kMaxNameBytes;
}

void ClientDataStore::setFolder(const std::wstring& worldFolder) {
    std::lock_guard guard(lock);
    folder = worldFolder;
}

std::wstring ClientDataStore::getFolder() {
    std::lock_guard guard(lock);
    return folder;
}

// Takes the lock through getFolder; savePlayer and loadPlayer call it after their own locked block
// has ended.
std::wstring ClientDataStore::playerFile(const std::wstring& playerName) {
    return getFolder() + L"/" + playerName + kSaveFileName;
}

// Creates the entry on first use. The version rises even when the record equals the old one, so
// each call marks the player as unsaved.
void ClientDataStore::store(const ClientSaveData& record) {
    std::lock_guard guard(lock);
    Entry& entry = players[record.playerName];
    entry.record = record;
    ++entry.version;
}

bool ClientDataStore::find(const std::wstring& playerName, ClientSaveData& out) {
    std::lock_guard guard(lock);
    auto found = players.find(playerName);
    if (found == players.end())
        return false;
    out = found->second.record;
    return true;
}

bool ClientDataStore::hasUnsavedChange(const std::wstring& playerName) {
    std::lock_guard guard(lock);
    auto found = players.find(playerName);
    return found != players.end() && found->second.version != found->second.savedVersion;
}

void ClientDataStore::setBeforeWrite(std::function<void(const std::wstring&)> hook) {
    std::lock_guard guard(lock);
    beforeWrite = std::move(hook);
}

void ClientDataStore::setBeforeRead(std::function<void(const std::wstring&)> hook) {
    std::lock_guard guard(lock);
    beforeRead = std::move(hook);
}

// Expects the version that was copied together with the record. If version 5 is written while
// store makes it 6, savedVersion becomes 5 and the player still counts as unsaved. The comparison
// keeps savedVersion from moving backwards.
bool ClientDataStore::saveVersion(const ClientSaveData& record, uint64_t version) {
    if (!savePlayer(record))
        return false;
    std::lock_guard guard(lock);
    auto found = players.find(record.playerName);
    // A newer change that came in meanwhile stays unsaved.
    if (found != players.end() && found->second.savedVersion < version)
        found->second.savedVersion = version;
    return true;
}

// False means either that there was nothing to save or that the write failed.
bool ClientDataStore::saveIfChanged(const std::wstring& playerName) {
    ClientSaveData copy;
    uint64_t version = 0;
    {
        std::lock_guard guard(lock);
        auto found = players.find(playerName);
        if (found == players.end() || found->second.version == found->second.savedVersion)
            return false;
        copy = found->second.record;
        version = found->second.version;
    }
    return saveVersion(copy, version);
}

// Returns how many records were written. A failed one keeps its old savedVersion, so the next call
// tries it again.
size_t ClientDataStore::saveChanged() {
    std::vector<std::pair<ClientSaveData, uint64_t>> copies;
    {
        std::lock_guard guard(lock);
        for (const auto& [name, entry] : players)
            if (entry.version != entry.savedVersion)
                copies.emplace_back(entry.record, entry.version);
    }
    size_t written = 0;
    for (const auto& [record, version] : copies)
        written += saveVersion(record, version) ? 1 : 0;
    return written;
}

bool ClientDataStore::savePlayer(const ClientSaveData& record) {
    if (!isSafePlayerName(record.playerName)) {
        logServer(L"Refused to save player data: the player name is not a plain folder name.\n");
        return false;
    }
    std::function<void(const std::wstring&)> hook;
    {
        std::lock_guard guard(lock);
        // Copied under the lock but called outside it, so the hook may use this store and a slow
        // one does not block other threads.
        hook = beforeWrite;
    }
    if (hook)
        hook(record.playerName);
    std::wstring path = playerFile(record.playerName);
    DebugOutput::getInstance()->print(L"*** Saving ClientData to %s ... \n", path.c_str());
    try {
        fs::path file = storePath(path);
        fs::create_directories(file.parent_path());
        BinaryArchiveWriter writer(kArchiveSizeWidth);
        // The archive is read back by position: loadPlayer must read the same fields in the same
        // order.
        writer << record.position.x << record.position.y << record.position.z;
        writer << record.lookPitch << record.lookYaw << record.playerName;
        // The guard is asked first, so a file it refuses is not touched and the save counts as
        // failed.
        if (!unreadableFiles.mayOverwrite(file) || !FileSystem::writeFileAtomic(file, writer.bytes())) {
            logServer(L"Save Unsuccessful!\n");
            return false;
        }
    } catch (const std::exception&) {
        logServer(L"Save Unsuccessful!\n");
        return false;
    }
    logServer(L"Save Successful!\n");
    return true;
}

bool ClientDataStore::loadPlayer(ClientSaveData& record) {
    if (!isSafePlayerName(record.playerName)) {
        logServer(L"Refused to load player data: the player name is not a plain folder name.\n");
        return false;
    }
    std::function<void(const std::wstring&)> hook;
    {
        std::lock_guard guard(lock);
        auto found = players.find(record.playerName);
        // An unsaved record is newer than the file and is returned without touching the disk. Once
        // saved, the player is read from the file again.
        if (found != players.end() && found->second.version != found->second.savedVersion) {
            record = found->second.record;
            return true;
        }
        hook = beforeRead;
    }
    std::wstring path = playerFile(record.playerName);
    fs::path file = storePath(path);
    std::error_code error;
    // No file, or an error while looking for it, returns false before the hook runs and without a
    // message.
    if (!fs::exists(file, error))
        return false;
    if (hook)
        hook(record.playerName);

    std::string bytes;
    if (!FileSystem::readFile(file, bytes)) {
        logServer(L"*** Loading ClientData from %s ... Failed!\n", path);
    } else {
        try {
            // Reads into a local, so an archive that breaks off midway leaves the caller's record
            // unchanged.
            ClientSaveData loaded;
            BinaryArchiveReader reader(bytes, kArchiveSizeWidth);
            reader >> loaded.position.x >> loaded.position.y >> loaded.position.z;
            reader >> loaded.lookPitch >> loaded.lookYaw >> loaded.playerName;
            record = std::move(loaded);
            logServer(L"Success!\n");
            return true;
        } catch (const ArchiveError&) {
            logServer(L"*** Loading ClientData from %s ... Archive signature is invalid!\n", path);
        }
    }
    // Told in the client too, whose log leaves out the server's channel.
    SaveFileGuard::tellKeptAside(L"player", file, unreadableFiles.keepAside(file),
                                 L"the player starts at the world's spawn");
    return false;
}

// Writes every known player, changed or not. The result is true even if a write failed; a failure
// shows in the log, and a changed record stays marked as unsaved.
bool ClientDataStore::saveAll() {
    std::vector<std::pair<ClientSaveData, uint64_t>> copies;
    {
        std::lock_guard guard(lock);
        copies.reserve(players.size());
        for (const auto& [name, entry] : players)
            copies.emplace_back(entry.record, entry.version);
    }
    for (const auto& [record, version] : copies)
        saveVersion(record, version);
    return true;
}
