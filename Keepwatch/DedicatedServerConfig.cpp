#include "Keepwatch/DedicatedServerConfig.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/NumberConversion.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {
int clampLogged(const char* key, int value, int lo, int hi) {
    int c = std::clamp(value, lo, hi);
    if (c != value) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePriorityWarning,
                                                         L"%S = %d is out of range; using %d.\n", key, value, c);
    }
    return c;
}

// Autosave seconds: no negative or non-finite interval.
float autoSaveLogged(double value) {
    if (std::isfinite(value) && value >= 0) return static_cast<float>(value);
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePriorityWarning,
                                                     L"autoSaveTime = %g is out of range; using 0.\n", value);
    return 0.0f;
}
}  // namespace

DedicatedServerConfig::DedicatedServerConfig(const std::wstring& path) : configPath(path) {
    createSaveDirectory();
    load();
}

void DedicatedServerConfig::load() {
    DataFile file;
    if (!file.load(configPath)) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelParsing, ePriorityInfo,
            L"Failed to successfully parse dedicated_server.txt!  This is fine for first run, the file will be "
            L"generated.\n");
        save();
        if (!file.load(configPath)) return;
    }
    DataBlock* root = file.root.get();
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
    file.writeString(out, L"workingDirectory", workingDirectory);
    file.writeString(out, L"fallbackDirectory", fallbackDirectory);
    file.writeNumber(out, L"autoSaveTime", autoSaveTime);
    file.writeString(out, L"serverSave", serverSave);
    file.writeNumber(out, L"gameMode", gameMode);
    file.writeNumber(out, L"tcpPort", tcpPort);
    file.writeNumber(out, L"maxClients", maxClients);
    file.writeNumber(out, L"worldRadius", worldRadius);
    file.writeNumber(out, L"playersRequired", playersRequired);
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
    if (key == L"workingDirectory") workingDirectory = value;
    else if (key == L"fallbackDirectory") fallbackDirectory = value;
    else if (key == L"serverSave") serverSave = value;
    else if (key == L"generatorName") generatorName = value;
}

void DedicatedServerConfig::readNumber(std::wstring key, double value) {
    if (key == L"autoSaveTime") autoSaveTime = autoSaveLogged(value);
    else if (key == L"gameMode") gameMode = truncToInt32(value);
    else if (key == L"tcpPort") tcpPort = clampLogged("tcpPort", truncToInt32(value), kMinPort, kMaxPort);
    else if (key == L"maxClients") maxClients = clampLogged("maxClients", truncToInt32(value), 1, kMaxClientsLimit);
    else if (key == L"generatorVersion") generatorVersion = truncToInt32(value);
    else if (key == L"worldRadius") worldRadius = clampLogged("worldRadius", truncToInt32(value), 1, kMaxWorldRadius);
    else if (key == L"playersRequired")
        playersRequired = clampLogged("playersRequired", truncToInt32(value), 1, kMaxClientsLimit);
}

void DedicatedServerConfig::addMapCycleEntry(std::wstring line) {
    std::wstring path = saveDirectory + line;
    std::error_code ec;
    fs::path p = toNarrow(path);
    if (!fs::exists(p, ec)) {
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
    std::wstring folder = toWide(base.generic_string());
    while (!folder.empty() && folder.back() == L'/') folder.pop_back();
    folder += L"/Halvane";
    if (!fs::exists(toNarrow(folder), ec))
        DebugOutput::getInstance()->print(L"Save data directory does not exists.  Creating one...\n");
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
