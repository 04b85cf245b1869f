#pragma once
#include <string>
#include <vector>

// The dedicated server's settings, "Config/dedicated_server.txt" (relative to
// the working folder), with the map cycle, operators and bans of the same file.
class DedicatedServerConfig {
public:
    // Defaults, then the save folder, then the file. The path is a parameter
    // for tests; the program uses the default.
    explicit DedicatedServerConfig(const std::wstring& path = L"Config/dedicated_server.txt");
    virtual ~DedicatedServerConfig() = default;

    void load();
    // Writes the nine keys; false when the file could not be written.
    bool save();
    void createSaveDirectory();

    virtual void readString(std::wstring key, std::wstring value);
    virtual void readNumber(std::wstring key, double value);
    virtual void ignoreLine(std::wstring line) {}
    virtual void addMapCycleEntry(std::wstring line);
    virtual void addOpEntry(std::wstring line);
    virtual void addBanEntry(std::wstring line);

    // Ranges the server can honour; values outside are clamped on reading.
    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65534;  // UDP takes the port above
    static constexpr int kMaxClientsLimit = 1000;
    static constexpr int kMaxWorldRadius = 1500;

    // Defaults and limits stand in the settings table (DedicatedServerConfig.cpp).
    std::wstring workingDirectory;
    std::wstring fallbackDirectory;
    float autoSaveTime;
    std::wstring serverSave;
    std::wstring generatorName;
    int generatorVersion;
    int worldRadius;
    int gameMode;
    int tcpPort;
    int maxClients;
    int playersRequired;

    std::wstring saveDirectory;
    std::vector<std::wstring> mapCycle;
    std::vector<std::wstring> ops;
    std::vector<std::wstring> bans;
    std::wstring configPath;
};
