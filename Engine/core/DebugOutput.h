#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

enum eDebugChannel {
    eDebugChannelInvalid = -1,
    eDebugChannelSystem = 0,
    eDebugChannelGameObjects = 1,
    eDebugChannelSoundSystem = 2,
    eDebugChannelInputSystem = 3,
    eDebugChannelRendering = 4,
    eDebugChannelOctree = 5,
    eDebugChannelContent = 6,
    eDebugChannelUISystem = 7,
    eDebugChannelCraftSystem = 8,
    eDebugChannelPlayer = 9,
    eDebugChannelTerrain = 10,
    eDebugChannelGeneration = 11,
    eDebugChannelParsing = 12,
    eDebugChannelParticleSystem = 13,
    eDebugChannelMaterialSystem = 14,
    eDebugChannelBillboard = 15,
    eDebugChannelD3D = 16,
    eDebugChannelLua = 17,
    eDebugChannelNetworkServer = 18,
    eDebugChannelNetworkClient = 19,
    eDebugChannelMax = 21
};

enum ePriority {
    ePriorityNone = 0,
    ePriorityInfo = 1,
    ePriorityWarning = 2,
    ePriorityError = 3,
    ePriorityCritical = 4,
    ePrioritySevere = 5
};

// The process-wide logger. Lines from threads other than the owner thread are
// queued and printed by the owner's flushQueue once a frame. Formats follow
// the Windows printf meaning in wide strings (see WideFormat.h).
class DebugOutput {
public:
    static constexpr size_t kBufferChars = 2048;
    using Sink = std::function<void(const std::wstring&)>;

    static DebugOutput* getInstance();
    // Deletes the logger (Game's destructor); the next getInstance makes a new one.
    static void destroyInstance();

    void print(const wchar_t* format, ...);
    void printChannel(int channel, const wchar_t* format, ...);
    void printChannelPriority(int channel, int priority, const wchar_t* format, ...);
    void printA(const char* format, ...);
    void printChannelA(int channel, const char* format, ...);
    void printChannelPriorityA(int channel, int priority, const char* format, ...);
    // Script entry: the text is not a format. Channel 17, priority Error.
    void DebugPrint(const std::string& text);

    void output(int channel, int priority, const std::wstring& text);
    void flushQueue();

    // Records the calling thread as the owner (main) thread.
    void setOwnerThread();
    bool isOwnerThread() const;

    // The debugger output; standard error unless replaced (tests, servers).
    void setDebuggerSink(Sink sink);
    // Raised for priorities above Warning. Default: nothing beyond the log
    // line, so headless runs never block. The client installs a real box.
    void setMessageBoxHook(Sink hook);
    // Optional file sink (the dedicated server's log); UTF-8, appended.
    bool openLogFile(const std::wstring& path);
    void closeLogFile();
    // Whether the channel-taking entries drop the network channels 18 and 19
    // (the client does; a server keeps them).
    void setDropNetworkChannels(bool drop);
    // The channel of print and printA: System in the client; the dedicated
    // server logs them as Network Server.
    void setDefaultChannel(int channel);
    // When set, the narrow entries (printA and its kin) go here instead of
    // the common path: the dedicated server writes them to standard output.
    using NarrowSink = std::function<void(int channel, int priority, const std::string& text)>;
    void setNarrowSink(NarrowSink sink);
    // The dedicated server's sinks are thread-safe and take lines from any
    // thread at once instead of waiting for the owner's flush.
    void setDirectFromAnyThread(bool direct);

    void setDebuggerMute(int channel, bool muted);
    void setFileMute(int channel, bool muted);
    void setDebuggerMinPriority(int priority);
    void setFileMinPriority(int priority);
    void setDecoration(bool debugger, bool file);

    static const wchar_t* channelName(int channel);
    static const wchar_t* priorityName(int priority);

    ~DebugOutput();

private:
    DebugOutput();
    void formatAndOutput(int channel, int priority, const wchar_t* format, va_list args);
    void formatAndOutputA(int channel, int priority, const char* format, va_list args);
    bool dropsChannel(int channel) const;

    struct Impl;
    std::unique_ptr<Impl> impl;
};
