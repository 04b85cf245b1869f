/*
 * Reads the server's settings file into a config object and writes it back, both through one table
 * that ties each key to a member. Construction applies the defaults, makes the save folder and
 * then loads; this order matters because map cycle entries are prefixed with the save folder. On
 * loading, the root block feeds the single settings, while its child blocks MapCycle, Ops and Bans
 * feed the three lists line by line.
 */
#include "Keepwatch/DedicatedServerConfig.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/NumberConversion.h"
#include "core/SettingsTable.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {
using Table = SettingsTable<DedicatedServerConfig>;
using Config = DedicatedServerConfig;

// Every key of "Config/dedicated_server.txt": the nine written in this order,
// then the two only read.
const Table& settings() {
    // Built on first use and shared by all config objects; it holds member pointers, which is why
    // each call is handed the object to work on.
    static const Table table(
        {
            Table::text(L"workingDirectory", &Config::workingDirectory),
            Table::text(L"fallbackDirectory", &Config::fallbackDirectory, L"Assets"),
            Table::number(L"autoSaveTime", &Config::autoSaveTime, 0.0f).positive(),
            Table::text(L"serverSave", &Config::serverSave),
            Table::integer(L"gameMode", &Config::gameMode, 0),
            Table::integer(L"tcpPort", &Config::tcpPort, 6600, Config::kMinPort, Config::kMaxPort),
            Table::integer(L"maxClients", &Config::maxClients, 20, 1, Config::kMaxClientsLimit),
            Table::integer(L"worldRadius", &Config::worldRadius, 10, 1, Config::kMaxWorldRadius),
            Table::integer(L"playersRequired", &Config::playersRequired, 2, 1, Config::kMaxClientsLimit),
            Table::text(L"generatorName", &Config::generatorName).notSaved(),
            Table::integer(L"generatorVersion", &Config::generatorVersion, 1).notSaved(),
        },
        true);
    return table;
}
}  // namespace

DedicatedServerConfig::DedicatedServerConfig(const std::wstring& path) : configPath(path) {
    // The numeric members have no initialisers in the class, so they need values here before a
    // first run can write them out.
    settings().applyDefaults(*this);
    createSaveDirectory();
    load();
}

// The lists are appended to, so a second call adds to what the first one read. When run from the
// constructor, the virtual handlers resolve to this class's own versions, not to a derived class's
// overrides.
void DedicatedServerConfig::load() {
    DataFile file;
    if (!file.load(configPath)) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelParsing, ePriorityInfo,
            L"Failed to successfully parse dedicated_server.txt!  This is fine for first run, the file will be "
            L"generated.\n");
        // After a failed load the current values are written out and read back once; if that fails
        // too, the members keep what they held.
        save();
        if (!file.load(configPath))
            return;
    }
    DataBlock* root = file.root.get();
    // The callbacks must be set before process() runs. They capture this, but the root they hang
    // on belongs to the local file and is gone when load() returns.
    root->lineCallback = [this](const std::wstring& l) { ignoreLine(l); };
    root->stringCallback = [this](const std::wstring& k, const std::wstring& v) { readString(k, v); };
    root->numberCallback = [this](const std::wstring& k, double v) { readNumber(k, v); };
    root->process();
    if (DataBlock* b = root->findChild(L"MapCycle")) {
        b->lineCallback = [this](const std::wstring& l) { addMapCycleEntry(l); };
        b->process();
    }
    if (DataBlock* b = root->findChild(L"Ops")) {
        b->lineCallback = [this](const std::wstring& l) { addOpEntry(l); };
        b->process();
    }
    if (DataBlock* b = root->findChild(L"Bans")) {
        b->lineCallback = [this](const std::wstring& l) { addBanEntry(l); };
        b->process();
    }
}

bool DedicatedServerConfig::save() {
    DataFile file;
    std::ostringstream out;
    file.writeBlockStart(out, L"Dedicated Server Config");
    settings().write(*this, file, out);
    file.writeBlockEnd(out);
    // A missing "Config" folder is made, so a first start leaves a file
    // the operator can edit.
    bool ok = DataFile::save(configPath, out.str());
    if (!ok) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePriorityWarning,
                                                         L"Could not write %s.\n", configPath.c_str());
    }
    return ok;
}

void DedicatedServerConfig::readString(std::wstring key, std::wstring value) {
    settings().readText(*this, key, value);
}

void DedicatedServerConfig::readNumber(std::wstring key, double value) {
    settings().readNumber(*this, key, value);
}

// Joins the line straight onto saveDirectory, which already ends in a slash: "Server World 1"
// becomes ".../Vorrick/Saves/Server World 1". The path is listed even when its folder could not be
// created.
void DedicatedServerConfig::addMapCycleEntry(std::wstring line) {
    std::wstring path = saveDirectory + line;
    std::error_code ec;
    fs::path p = toNarrow(path);
    if (!fs::exists(p, ec)) {
        // Makes the last level only, so a line naming a nested folder needs its parent to exist.
        fs::create_directory(p, ec);
        if (ec) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePriorityWarning,
                                                             L"Could not create the map folder %s.\n", path.c_str());
        }
    }
    mapCycle.push_back(path);
}

void DedicatedServerConfig::addOpEntry(std::wstring line) {
    ops.push_back(line);
}

void DedicatedServerConfig::addBanEntry(std::wstring line) {
    bans.push_back(line);
}

void DedicatedServerConfig::createSaveDirectory() {
    fs::path base = FileSystem::userDataFolder();
    std::error_code ec;
    fs::create_directories(base, ec);
    // The generic form uses forward slashes on Windows too, which the trimming below relies on.
    std::wstring folder = toWide(base.generic_string());
    while (!folder.empty() && folder.back() == L'/')
        folder.pop_back();
    folder += L"/Halvane";
    if (!fs::exists(toNarrow(folder), ec))
        DebugOutput::getInstance()->print(L"Save data directory does not exists.  Creating one...\n");
    // The empty first part makes the "Halvane" folder itself, then each pass goes one level
    // deeper. A failure is logged but does not end the loop, and saveDirectory is set either way.
    for (const wchar_t* part : {L"", L"/Vorrick", L"/Saves"}) {
        folder += part;
        fs::create_directories(toNarrow(folder), ec);
        if (ec) {
            DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityError,
                                                             L"Could not create the save folder %s.\n", folder.c_str());
        }
    }
    saveDirectory = folder + L"/";
}
