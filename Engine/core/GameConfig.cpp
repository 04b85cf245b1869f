/*
 * Keeps the player's settings: defaults first, then the values from the config file, written back
 * through the same table of keys. load() has DataFile parse the text, and the resulting blocks
 * call back into onString, onNumber and onUserKeybind. When nothing can be read it writes a fresh
 * file and parses that; a damaged file is copied aside before anything replaces it. The
 * workingDirectory values also fill searchFolders, which getAssetPath() goes through before the
 * fallback folder.
 */
#include "core/GameConfig.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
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
using Table = SettingsTable<GameConfig>;

// Every key of "Config/user_config.txt" in the order it is written.
const Table& settings() {
    // Built once, on first use. The same rows drive defaults, reading and writing, so a setting
    // added here takes part in all three.
    static const Table table(
        {
            Table::number(L"soundVolume", &GameConfig::soundVolume, 1.0f),
            Table::number(L"gammaCorrection", &GameConfig::gammaCorrection, 2.2f),
            Table::number(L"ambientSoundVolume", &GameConfig::ambientSoundVolume, 1.0f),
            Table::integer(L"viewDistance", &GameConfig::viewDistance, 5, 3, 25),
            Table::integer(L"objectDistance", &GameConfig::objectDistance, 5, 3, 30),
            Table::integer(L"particleLimit", &GameConfig::particleLimit, 1, 0, 3),
            Table::integer(L"textureFilter", &GameConfig::textureFilter, 1, 0, 6),
            Table::text(L"theOneBiome", &GameConfig::theOneBiome),
            Table::flag(L"disableSound", &GameConfig::disableSound, false),
            Table::number(L"mouseSensitivity", &GameConfig::mouseSensitivity, 0.01f),
            Table::integer(L"shadowQuality", &GameConfig::shadowQuality, 2, 0, 3),
            Table::flag(L"useManifest", &GameConfig::useManifest, false).positive(),
            Table::flag(L"invertMouse", &GameConfig::invertMouse, false),
            Table::integer(L"showGrass", &GameConfig::showGrass, 4),
            Table::text(L"workingDirectory", &GameConfig::workingDirectory, L"./"),
            Table::text(L"fallbackDirectory", &GameConfig::fallbackDirectory, L"Assets"),
            Table::integer(L"windowWidth", &GameConfig::windowWidth, 1600),
            Table::integer(L"windowHeight", &GameConfig::windowHeight, 900),
            Table::flag(L"fullscreen", &GameConfig::fullscreen, false),
            Table::number(L"autoSaveTime", &GameConfig::autoSaveTime, 3.0f),
            Table::flag(L"vsync", &GameConfig::vsync, false),
            Table::number(L"fov", &GameConfig::fov, 60.0f),
            Table::text(L"playerName", &GameConfig::playerName, L"Player"),
            Table::text(L"lastIPAddress", &GameConfig::lastIPAddress),
            Table::flag(L"renderClouds", &GameConfig::renderClouds, true),
            Table::integer(L"gameMode", &GameConfig::gameMode, 0),
            Table::integer(L"maxPlayers", &GameConfig::maxPlayers, 10),
            Table::integer(L"minPlayers", &GameConfig::minPlayers, 2),
            Table::flag(L"devMode", &GameConfig::devMode, false),
            // Off by default: on, skinned meshes and clips keep a ".emf" cache beside their source.
            Table::flag(L"useEmfCaching", &GameConfig::useEmfCaching, false),
            Table::integer(L"tcpPort", &GameConfig::tcpPort, 6600),
            Table::flag(L"bloom", &GameConfig::bloom, true),
        },
        false);
    return table;
}

// Joins with a single slash: "Assets" and "Assets/" with "a.png" both give "Assets/a.png".
std::wstring joinPath(const std::wstring& folder, const std::wstring& path) {
    if (!folder.empty() && folder.back() == L'/')
        return folder + path;
    return folder + L"/" + path;
}
}  // namespace

// Defaults must come before load(), so that a key the file lacks keeps its default.
GameConfig::GameConfig(const std::wstring& path) : configPath(path) {
    settings().applyDefaults(*this);
    load();
    createSaveDirectory();
}

// Reads no file and creates no folder; the path is set so that a later save() or load() has one.
GameConfig::GameConfig(DefaultsOnly) : configPath(L"Config/user_config.txt") {
    settings().applyDefaults(*this);
}

void GameConfig::load() {
    DataFile file;
    // A damaged file is told with where its copy was kept.
    file.noticeDamage = false;
    if (!file.load(configPath)) {
        DebugOutput::getInstance()->printChannelPriorityA(
            eDebugChannelParsing, ePriorityInfo,
            "Failed to successfully parse gameconfig.txt!  This is fine for first run, the file will be generated.\n");
        // Not the first run: the file is there, only nothing in it could be read.
        std::error_code ec;
        if (fs::exists(fs::path(toNarrow(configPath)), ec))
            keepDamagedCopy(std::max(1, file.syntaxErrorLine));
        // The current values are written and read back, so they pass through the same callbacks as
        // a player's file, including the one that fills searchFolders. If the second read fails
        // too, the values in memory stand.
        save();
        if (!file.load(configPath))
            return;
    }
    DataBlock* root = file.root.get();
    const bool damaged = file.syntaxErrorLine > 0;
    readSettings(*root, damaged);
    // This block has its own callback because its keys are key combinations, not names of
    // settings.
    if (DataBlock* binds = root->findChild(L"User Keybinds")) {
        binds->stringCallback = [this](const std::wstring& k, const std::wstring& v) { onUserKeybind(k, v); };
        binds->process();
    }
    // Done after reading but while the damaged text is still on disk; the next save() replaces it.
    if (damaged)
        keepDamagedCopy(file.syntaxErrorLine);
}

// Binds the callbacks before process(), which delivers the values through them. For a damaged file
// it calls itself on the child blocks, leaving out the keybinds, whose keys would otherwise be
// taken for settings.
void GameConfig::readSettings(DataBlock& block, bool damaged) {
    block.lineCallback = [this](const std::wstring& l) { onLine(l); };
    block.stringCallback = [this](const std::wstring& k, const std::wstring& v) { onString(k, v); };
    block.numberCallback = [this](const std::wstring& k, double v) { onNumber(k, v); };
    block.vec3Callback = [this](const std::wstring& k, float x, float y, float z) { onVec3(k, x, y, z); };
    block.vec4Callback = [this](const std::wstring& k, float x, float y, float z, float w) { onVec4(k, x, y, z, w); };
    block.process();
    // A stray brace makes the settings after it a block of their own: in a
    // damaged file they are read from there too.
    if (damaged)
        for (const auto& child : block.children)
            if (child->name != L"User Keybinds")
                readSettings(*child, true);
}

// The damaged file is written anew from what could be read (at the latest
// on leaving); the player's own text is kept beside it, and said where.
void GameConfig::keepDamagedCopy(int line) {
    const std::wstring kept = configPath + L".bad";
    std::error_code ec;
    // An earlier ".bad" copy is overwritten, so one is kept at a time. ec is examined below to
    // choose the wording, so that a copy that could not be made is not announced.
    fs::copy_file(fs::path(toNarrow(configPath)), fs::path(toNarrow(kept)), fs::copy_options::overwrite_existing, ec);
    const std::wstring text = configPath + L" could not be read whole (line " + std::to_wstring(line) + L")" +
                              (ec ? L"; the settings read up to there are used."
                                  : L"; it is kept as " + kept + L" and the settings read from it are used.");
    // Passed as an argument rather than as the format, so a percent sign in the path is printed as
    // it stands.
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePriorityWarning, L"%s\n", text.c_str());
    // load() cleared noticeDamage, so this is the notice the player gets, and it names the copy.
    EngineGlobals::getInstance()->notices.post(text);
}

// Builds the whole text in memory and commits it in one step, so a failed write leaves the
// previous file in place. Returns false then, after logging a warning.
bool GameConfig::save() {
    DataFile file;
    std::ostringstream out;
    file.writeBlockStart(out, L"GameConfig");
    settings().write(*this, file, out);
    // The keybinds are nested inside the GameConfig block, so their end must be written before the
    // outer one. With no keybinds the block is left out.
    if (!userKeybinds.empty()) {
        file.writeBlockStart(out, L"User Keybinds");
        for (const auto& [combination, action] : userKeybinds) {
            // The combination is the key: quotes would be lost on reading.
            std::wstring key = combination;
            // Cleaned before the outer quotes are added, as sanitizeValue would drop those too. A
            // combination A"B is written as "AB" in quotes.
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
    // The table stores the value first; the branches below do the extra work for two of the keys.
    if (!settings().readText(*this, key, value))
        return;
    if (key == L"theOneBiome") {
        // Replaces the text just stored with its lower-case form: "Desert" becomes "desert".
        theOneBiome = toLowerCopy(value);
    } else if (key == L"workingDirectory") {
        // Repeated workingDirectory lines add up to a search list in file order. An empty folder
        // is left out because joinPath would turn it into "/a.png", a path from the root.
        if (!value.empty())
            searchFolders.push_back(value);
    }
}

void GameConfig::onNumber(const std::wstring& key, double v) {
    settings().readNumber(*this, key, v);
}

// A combination bound twice keeps the later action, while several combinations may share one
// action.
void GameConfig::onUserKeybind(const std::wstring& combination, const std::wstring& action) {
    userKeybinds[combination] = action;
}

// Searches the map by value, so it visits the entries one by one. If several combinations carry
// the action, the first one met is returned; an empty string means none does.
std::wstring GameConfig::findUserKeybind(const std::wstring& actionName) const {
    for (const auto& [combination, action] : userKeybinds)
        if (action == actionName)
            return combination;
    return std::wstring();
}

// Tries each search folder in order, ignoring letter case, then the fallback folder. With "./" as
// folder, "Textures\Rock.png" is looked up as "./Textures/Rock.png", and the result has the
// spelling found on disk.
std::wstring GameConfig::getAssetPath(const std::wstring& relativePath) const {
    std::wstring path = relativePath;
    std::replace(path.begin(), path.end(), L'\\', L'/');
    for (const std::wstring& folder : searchFolders) {
        std::wstring candidate = joinPath(folder, path);
        if (auto found = FileSystem::resolveNoCase(toNarrow(candidate)))
            return toWide(found->generic_string());
    }
    std::wstring fallback = joinPath(fallbackDirectory, path);
    if (auto found = FileSystem::resolveNoCase(toNarrow(fallback)))
        return toWide(found->generic_string());
    // Nothing matched: the fallback path is returned as built, so a result does not prove that the
    // file exists and the caller must handle a failed open.
    return fallback;
}

void GameConfig::createSaveDirectory() {
    fs::path base = FileSystem::userDataFolder();
    // Called without an error_code, so a folder that cannot be created raises filesystem_error,
    // which leaves the constructor too.
    fs::create_directories(base);
    std::wstring folder = toWide(base.generic_string());
    std::replace(folder.begin(), folder.end(), L'\\', L'/');
    // Drops a trailing slash so that the part appended next does not double it.
    if (!folder.empty() && folder.back() == L'/')
        folder.pop_back();
    folder += L"/Halvane";
    if (!fs::exists(toNarrow(folder))) {
        DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelSystem, ePriorityInfo,
                                                          "Save data directory does not exists.  Creating one...\n");
    }
    // folder grows with each pass: the empty first part creates it as it stands, and the next two
    // each add and create one level below.
    for (const wchar_t* part : {L"", L"/Vorrick", L"/Saves"}) {
        folder += part;
        fs::create_directories(toNarrow(folder));
    }
    // Ends in a slash so that a file name can be appended directly.
    saveFolder = folder + L"/";
}
