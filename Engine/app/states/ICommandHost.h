#pragma once
#include <string>

class GameConfig;

// What the console commands act on besides the user configuration: the
// playing state, its network session, its world clock and the sound system.
// The playing state implements it; tests fake it.
class ICommandHost {
public:
    enum class SoundKind { None, Positional, Stereo };

    virtual ~ICommandHost() = default;

    // Operator rights the server granted.
    virtual bool isOperator() const = 0;
    // A command line for the server (nothing without a network client).
    virtual void forwardCommand(const std::wstring& line) = 0;
    // Chat: the line to the server, and the echo into the chat window.
    virtual void sendChat(const std::wstring& line) = 0;
    virtual std::wstring ownPlayerName() const = 0;
    virtual void pushChatLine(const std::wstring& line) = 0;
    virtual void addHelpLine(const std::wstring& line) = 0;
    virtual void showCenterMessage(const std::wstring& text) = 0;

    // The world clock (0 to 2400) and its rate.
    virtual double getClockTime() const = 0;
    virtual void setClockTime(double clock) = 0;
    virtual double getTimeRate() const = 0;
    virtual void setTimeRate(double rate) = 0;

    virtual void applyGameModeHUD() = 0;
    virtual void setFov(float degrees) = 0;
    virtual void requestQuit() = 0;
    // A damage packet for the own player (the server applies it).
    virtual void sendSelfDamage(double healthChange) = 0;
    // This client hosts a world for others.
    virtual bool hostsForOthers() const = 0;
    // Puts an object of that definition name into the world where the
    // player looks (on the ground ahead when the aim finds nothing near);
    // false when no definition has the name.
    virtual bool spawnObject(const std::wstring& name) = 0;

    // Applies the volume to every stereo or every positional sound.
    virtual void setSoundVolume(float volume, bool stereo) = 0;
    // Looks the name up as a positional sound, then as a stereo one, and
    // plays it once at the volume; what it found.
    virtual SoundKind playSoundByName(const std::wstring& name, float volume) = 0;
    // Deletes the user configuration file and starts over with defaults;
    // the new configuration (published in place of the old one).
    virtual GameConfig* resetUserConfig() = 0;
};
