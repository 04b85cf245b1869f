#include "core/GameConfig.h"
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
int clampInt(double v, int lo, int hi) {
    return std::clamp(truncToInt32(v), lo, hi);
}
bool flag(double v) {
    return truncToInt32(v) != 0;
}
std::wstring joinPath(const std::wstring& folder, const std::wstring& path) {
    if (!folder.empty() && folder.back() == L'/') return folder + path;
    return folder + L"/" + path;
}
}  // namespace

GameConfig::GameConfig(const std::wstring& path) : configPath(path) {
    load();
    createSaveDirectory();
}

GameConfig::GameConfig(DefaultsOnly) : configPath(L"Config/user_config.txt") {}

void GameConfig::load() {
    DataFile file;
    if (!file.load(configPath)) {
        DebugOutput::getInstance()->printChannelPriorityA(
            eDebugChannelParsing, ePriorityInfo,
            "Failed to successfully parse gameconfig.txt!  This is fine for first run, the file will be generated.\n");
        save();
        if (!file.load(configPath)) return;
    }
    DataBlock* root = file.root.get();
    root->lineCallback = [this](const std::wstring& l) { onLine(l); };
    root->stringCallback = [this](const std::wstring& k, const std::wstring& v) { onString(k, v); };
    root->numberCallback = [this](const std::wstring& k, double v) { onNumber(k, v); };
    root->vec3Callback = [this](const std::wstring& k, float x, float y, float z) { onVec3(k, x, y, z); };
    root->vec4Callback = [this](const std::wstring& k, float x, float y, float z, float w) { onVec4(k, x, y, z, w); };
    root->process();
    if (DataBlock* binds = root->findChild(L"User Keybinds")) {
        binds->stringCallback = [this](const std::wstring& k, const std::wstring& v) { onUserKeybind(k, v); };
        binds->process();
    }
}

bool GameConfig::save() {
    DataFile file;
    std::ostringstream out;
    file.writeBlockStart(out, L"GameConfig");
    file.writeNumber(out, L"soundVolume", soundVolume);
    file.writeNumber(out, L"gammaCorrection", gammaCorrection);
    file.writeNumber(out, L"ambientSoundVolume", ambientSoundVolume);
    file.writeNumber(out, L"viewDistance", viewDistance);
    file.writeNumber(out, L"objectDistance", objectDistance);
    file.writeNumber(out, L"particleLimit", particleLimit);
    file.writeNumber(out, L"textureFilter", textureFilter);
    file.writeString(out, L"theOneBiome", theOneBiome);
    file.writeNumber(out, L"disableSound", disableSound ? 1 : 0);
    file.writeNumber(out, L"mouseSensitivity", mouseSensitivity);
    file.writeNumber(out, L"shadowQuality", shadowQuality);
    file.writeNumber(out, L"useManifest", useManifest ? 1 : 0);
    file.writeNumber(out, L"invertMouse", invertMouse ? 1 : 0);
    file.writeNumber(out, L"showGrass", showGrass);
    file.writeString(out, L"workingDirectory", workingDirectory);
    file.writeString(out, L"fallbackDirectory", fallbackDirectory);
    file.writeNumber(out, L"windowWidth", windowWidth);
    file.writeNumber(out, L"windowHeight", windowHeight);
    file.writeNumber(out, L"fullscreen", fullscreen ? 1 : 0);
    file.writeNumber(out, L"autoSaveTime", autoSaveTime);
    file.writeNumber(out, L"vsync", vsync ? 1 : 0);
    file.writeNumber(out, L"fov", fov);
    file.writeString(out, L"playerName", playerName);
    file.writeString(out, L"lastIPAddress", lastIPAddress);
    file.writeNumber(out, L"renderClouds", renderClouds ? 1 : 0);
    file.writeNumber(out, L"gameMode", gameMode);
    file.writeNumber(out, L"maxPlayers", maxPlayers);
    file.writeNumber(out, L"minPlayers", minPlayers);
    file.writeNumber(out, L"devMode", devMode ? 1 : 0);
    file.writeNumber(out, L"tcpPort", tcpPort);
    file.writeNumber(out, L"bloom", bloom ? 1 : 0);
    if (!userKeybinds.empty()) {
        file.writeBlockStart(out, L"User Keybinds");
        for (const auto& [combination, action] : userKeybinds) {
            // The combination is the key: quotes would be lost on reading.
            std::wstring key = combination;
            DataFile::sanitizeValue(key);
            file.writeString(out, L"\"" + key + L"\"", action);
        }
        file.writeBlockEnd(out);
    }
    file.writeBlockEnd(out);
    bool ok = DataFile::save(configPath, out.str());
    if (!ok) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelParsing, ePriorityWarning,
                                                          "Could not write %s.\n", toNarrow(configPath).c_str());
    }
    return ok;
}

void GameConfig::onString(const std::wstring& key, const std::wstring& value) {
    if (key == L"theOneBiome") {
        theOneBiome = toLowerCopy(value);
    } else if (key == L"workingDirectory") {
        workingDirectory = value;
        if (!value.empty()) searchFolders.push_back(value);
    } else if (key == L"fallbackDirectory") {
        fallbackDirectory = value;
    } else if (key == L"playerName") {
        playerName = value;
    } else if (key == L"lastIPAddress") {
        lastIPAddress = value;
    }
}

void GameConfig::onNumber(const std::wstring& key, double v) {
    if (key == L"soundVolume") soundVolume = static_cast<float>(v);
    else if (key == L"gammaCorrection") gammaCorrection = static_cast<float>(v);
    else if (key == L"ambientSoundVolume") ambientSoundVolume = static_cast<float>(v);
    else if (key == L"viewDistance") viewDistance = clampInt(v, 3, 25);
    else if (key == L"objectDistance") objectDistance = clampInt(v, 3, 30);
    else if (key == L"particleLimit") particleLimit = clampInt(v, 0, 3);
    else if (key == L"textureFilter") textureFilter = clampInt(v, 0, 6);
    else if (key == L"disableSound") disableSound = flag(v);
    else if (key == L"mouseSensitivity") mouseSensitivity = static_cast<float>(v);
    else if (key == L"shadowQuality") shadowQuality = clampInt(v, 0, 3);
    else if (key == L"useManifest") useManifest = v > 0;
    else if (key == L"invertMouse") invertMouse = flag(v);
    else if (key == L"showGrass") showGrass = truncToInt32(v);
    else if (key == L"windowWidth") windowWidth = truncToInt32(v);
    else if (key == L"windowHeight") windowHeight = truncToInt32(v);
    else if (key == L"fullscreen") fullscreen = flag(v);
    else if (key == L"autoSaveTime") autoSaveTime = static_cast<float>(v);
    else if (key == L"vsync") vsync = flag(v);
    else if (key == L"fov") fov = static_cast<float>(v);
    else if (key == L"renderClouds") renderClouds = flag(v);
    else if (key == L"gameMode") gameMode = truncToInt32(v);
    else if (key == L"maxPlayers") maxPlayers = truncToInt32(v);
    else if (key == L"minPlayers") minPlayers = truncToInt32(v);
    else if (key == L"devMode") devMode = flag(v);
    else if (key == L"useEmfCaching") useEmfCaching = false;
    else if (key == L"tcpPort") tcpPort = truncToInt32(v);
    else if (key == L"bloom") bloom = flag(v);
}

void GameConfig::onUserKeybind(const std::wstring& combination, const std::wstring& action) {
    userKeybinds[combination] = action;
}

std::wstring GameConfig::findUserKeybind(const std::wstring& actionName) const {
    for (const auto& [combination, action] : userKeybinds)
        if (action == actionName) return combination;
    return std::wstring();
}

std::wstring GameConfig::getAssetPath(const std::wstring& relativePath) const {
    std::wstring path = relativePath;
    std::replace(path.begin(), path.end(), L'\\', L'/');
    for (const std::wstring& folder : searchFolders) {
        std::wstring candidate = joinPath(folder, path);
        if (auto found = FileSystem::resolveNoCase(toNarrow(candidate))) return toWide(found->generic_string());
    }
    std::wstring fallback = joinPath(fallbackDirectory, path);
    if (auto found = FileSystem::resolveNoCase(toNarrow(fallback))) return toWide(found->generic_string());
    return fallback;
}

void GameConfig::createSaveDirectory() {
    fs::path base = FileSystem::userDataFolder();
    fs::create_directories(base);
    std::wstring folder = toWide(base.generic_string());
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    if (!folder.empty() && folder.back() == L'/') folder.pop_back();
    folder += L"/Halvane";
    if (!fs::exists(toNarrow(folder))) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo,
                                                          "Save data directory does not exists.  Creating one...\n");
    }
    for (const wchar_t* part : {L"", L"/Vorrick", L"/Saves"}) {
        folder += part;
        fs::create_directories(toNarrow(folder));
    }
    saveFolder = folder + L"/";
}
