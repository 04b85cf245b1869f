#pragma once
#include <boost/lockfree/queue.hpp>
#include <mutex>
#include <string>

// The dedicated server's log: every wide line goes to the window's queue and
// is appended to "ServerLog.txt" as "[HH:MM:SS] text"; narrow lines go to
// standard output only. Safe to call from any thread.
class ServerLog {
public:
    explicit ServerLog(std::string filePath = "ServerLog.txt");
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    // Routes the process logger here (network channels kept, no decoration,
    // print() on the server channel, lines from any thread delivered at once).
    void install();
    void uninstall();

    // Narrow lines go to standard output, unless standard output is the
    // terminal the window draws on: then they are shown in the window (and
    // still kept out of the file). Call before install().
    void setNarrowToWindow(bool toWindow) { narrowToWindow = toWindow; }

    void append(const std::wstring& text);
    // A line for the window only.
    void show(const std::wstring& text);
    // The window thread takes the queued lines one by one.
    bool popLine(std::wstring& line);

    // Local time of day, 24-hour "HH:MM:SS".
    static std::string timeOfDay();

private:
    std::string filePath;
    boost::lockfree::queue<std::wstring*> queue{32};
    std::mutex fileMutex;
    bool narrowToWindow = false;
};
