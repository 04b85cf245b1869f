#pragma once
#include <cstdint>
#include <string>

// What the menu dialogs ask of the playing state to start, join or leave a
// world; the playing state implements it.
class IWorldLauncher {
public:
    enum eClientMode { eModeLocalHost = 2, eModeRemote = 3 };

    virtual ~IWorldLauncher() = default;
    // Closes whatever runs (connection, in-process host, world).
    virtual void disconnect() = 0;
    // Mode 2 to "127.0.0.1": the in-process host with the configured player limit.
    virtual void hostLocalGame() = 0;
    // Mode 3: a remote server on the configured port (UDP one above).
    virtual void connect(int mode, const std::wstring& address) = 0;
    virtual void setWorldSeed(int32_t seed) = 0;
    virtual void setSeeded(bool seeded) = 0;
    virtual void setGenerator(const std::wstring& name, int version) = 0;
    virtual void setHosting(bool hosting) = 0;
    // World radius in cells: 5, 10 or 20.
    virtual int mapSize() const = 0;
    // Also puts the world centre back to the origin.
    virtual void setMapSize(int radius) = 0;
    virtual bool worldRunning() const = 0;
    virtual std::wstring savePath() const = 0;
    virtual void setSavePath(const std::wstring& path) = 0;
};
