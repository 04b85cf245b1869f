#pragma once
#include <map>
#include <string>
#include <vector>

class DataBlock;

// Every user setting with its default and limits, "Config/user_config.txt".
class GameConfig {
public:
    // Loads the file (relative to the working folder) and creates the save
    // folder. The path is a parameter for the server's own config readers.
    explicit GameConfig(const std::wstring& path = L"Config/user_config.txt");
    // Defaults only: no file is read and no folder is created.
    struct DefaultsOnly {};
    explicit GameConfig(DefaultsOnly);
    virtual ~GameConfig() = default;

    void load();
    bool save();
    std::wstring getAssetPath(const std::wstring& relativePath) const;
    void createSaveDirectory();
    std::wstring findUserKeybind(const std::wstring& actionName) const;

    virtual void onString(const std::wstring& key, const std::wstring& value);
    virtual void onNumber(const std::wstring& key, double value);
    virtual void onVec3(const std::wstring& key, float x, float y, float z) {}
    virtual void onVec4(const std::wstring& key, float x, float y, float z, float w) {}
    virtual void onLine(const std::wstring& line) {}
    virtual void onUserKeybind(const std::wstring& combination, const std::wstring& action);

    float soundVolume = 1.0f;
    float gammaCorrection = 2.2f;
    float ambientSoundVolume = 1.0f;
    int viewDistance = 5;
    int objectDistance = 5;
    int particleLimit = 1;
    int textureFilter = 1;
    std::wstring theOneBiome;
    bool disableSound = false;
    float mouseSensitivity = 0.01f;
    int shadowQuality = 2;
    bool useManifest = false;
    bool invertMouse = false;
    int showGrass = 4;
    std::wstring workingDirectory = L"./";
    std::wstring fallbackDirectory = L"Assets";
    int windowWidth = 1600;
    int windowHeight = 900;
    bool fullscreen = false;
    float autoSaveTime = 3.0f;
    bool vsync = false;
    float fov = 60.0f;
    std::wstring playerName = L"Player";
    std::wstring lastIPAddress;
    bool renderClouds = true;
    int gameMode = 0;
    int maxPlayers = 10;
    int minPlayers = 2;
    bool devMode = false;
    bool useEmfCaching = false;
    int tcpPort = 6600;
    bool bloom = true;

    std::vector<std::wstring> searchFolders;
    std::map<std::wstring, std::wstring> userKeybinds;
    std::wstring saveFolder;   // forward slashes, ends in "/"
    std::wstring configPath;
};
