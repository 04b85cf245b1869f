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

private:
    void readSettings(DataBlock& block, bool damaged);
    void keepDamagedCopy(int line);

public:
    // Defaults and limits stand in the settings table (GameConfig.cpp).
    float soundVolume;
    float gammaCorrection;
    float ambientSoundVolume;
    int viewDistance;
    int objectDistance;
    int particleLimit;
    int textureFilter;
    std::wstring theOneBiome;
    bool disableSound;
    float mouseSensitivity;
    int shadowQuality;
    bool useManifest;
    bool invertMouse;
    int showGrass;
    std::wstring workingDirectory;
    std::wstring fallbackDirectory;
    int windowWidth;
    int windowHeight;
    bool fullscreen;
    float autoSaveTime;
    bool vsync;
    float fov;
    std::wstring playerName;
    std::wstring lastIPAddress;
    bool renderClouds;
    int gameMode;
    int maxPlayers;
    int minPlayers;
    bool devMode;
    bool useEmfCaching;
    int tcpPort;
    bool bloom;

    std::vector<std::wstring> searchFolders;
    std::map<std::wstring, std::wstring> userKeybinds;
    std::wstring saveFolder;  // forward slashes, ends in "/"
    std::wstring configPath;
};
