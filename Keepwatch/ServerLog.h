#pragma once
#include <boost/lockfree/queue.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// The dedicated server's log: every wide line goes to the window's queue and
// its rows, as the window shows them, are appended to "ServerLog.txt" as
// "[HH:MM:SS] text" (an empty row as an empty line); narrow lines go to
// standard output only. Safe to call from any thread. The file is written by
// a thread of its own and kept open, so no caller waits for the disk; control
// characters reach it escaped as the window shows them (a tab as a blank,
// any other as '?'), and every row starts with its time, so no line can forge
// another or steer a terminal.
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
    // Returns once every line appended so far is in the file.
    void flush();

    // Local time of day, 24-hour "HH:MM:SS".
    static std::string timeOfDay();
    // The text as the file takes it: control characters escaped, the line's
    // own final newline kept.
    static std::wstring escapeControls(const std::wstring& text);

private:
    void writeLoop();

    std::string filePath;
    boost::lockfree::queue<std::wstring*> queue{32};
    bool narrowToWindow = false;

    std::mutex fileMutex;
    std::condition_variable fileWake;
    std::condition_variable fileIdle;
    std::deque<std::string> pending;
    bool writing = false;
    bool stopping = false;
    FILE* file = nullptr;
    std::thread writer;
};
