/*
 * Feeds log text to two consumers without making the logging thread wait for the disk. append puts
 * the text on the lock-free queue that popLine empties for the window, and hands its stamped rows
 * to pending, which writeLoop empties on its own thread. fileMutex guards pending, writing and
 * stopping; fileWake tells the writer there is work, and fileIdle tells flush it is done. The
 * sinks set by install point back at this object, so the destructor removes them before anything
 * else.
 */
#include "Keepwatch/ServerLog.h"
#include "Keepwatch/LogPane.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"

#include <cstdio>
#include <ctime>
#include <memory>

// writer is the last member declared, so the mutex, conditions and flags it uses exist before its
// thread starts.
ServerLog::ServerLog(std::string path) : filePath(std::move(path)), writer([this] { writeLoop(); }) {}

ServerLog::~ServerLog() {
    uninstall();
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        // Set under the lock, or the writer could test its condition just before the change and
        // sleep through the notify.
        stopping = true;
    }
    fileWake.notify_one();
    writer.join();
    if (file)
        std::fclose(file);
    // The queue holds raw pointers, so lines the window never took are freed here.
    std::wstring* line = nullptr;
    while (queue.pop(line))
        delete line;
}

void ServerLog::install() {
    DebugOutput* log = DebugOutput::getInstance();
    log->setDefaultChannel(eDebugChannelNetworkServer);
    log->setDropNetworkChannels(false);
    log->setDecoration(false, false);
    log->setDirectFromAnyThread(true);
    log->setDebuggerSink([this](const std::wstring& text) { append(text); });
    if (narrowToWindow) {
        log->setNarrowSink([this](int, int, const std::string& text) { show(toWide(text)); });
    } else {
        log->setNarrowSink([](int, int, const std::string& text) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        });
    }
}

void ServerLog::uninstall() {
    DebugOutput* log = DebugOutput::getInstance();
    log->setDebuggerSink(nullptr);
    log->setNarrowSink(nullptr);
    log->setDirectFromAnyThread(false);
}

std::wstring ServerLog::escapeControls(const std::wstring& text) {
    std::wstring out = text;
    // Only a newline at the very end survives; one inside becomes '?', so "a\nb\n" gives "a?b\n".
    size_t end = !out.empty() && out.back() == L'\n' ? out.size() - 1 : out.size();
    for (size_t i = 0; i < end; ++i) {
        wchar_t c = out[i];
        if (c == L'\t')
            out[i] = L' ';
        else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
            out[i] = L'?';
    }
    return out;
}

void ServerLog::append(const std::wstring& text) {
    show(text);
    // The rows the window shows, each stamped with the time; an empty row
    // stays empty. Every row starts with the stamp, so no text can pass for
    // a line of its own.
    const std::string stamp = "[" + timeOfDay() + "] ";
    std::string lines;
    for (const std::wstring& row : LogPane::rowsOf(text))
        lines += row.empty() ? "\n" : stamp + toNarrow(escapeControls(row)) + "\n";
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        // One entry per call keeps the rows of a text together when several threads append.
        pending.push_back(std::move(lines));
    }
    fileWake.notify_one();
}

void ServerLog::flush() {
    std::unique_lock<std::mutex> lock(fileMutex);
    fileIdle.wait(lock, [this] { return (pending.empty() && !writing) || stopping; });
}

void ServerLog::writeLoop() {
    std::unique_lock<std::mutex> lock(fileMutex);
    for (;;) {
        fileWake.wait(lock, [this] { return stopping || !pending.empty(); });
        if (pending.empty())
            break;  // stopping, all written
        // Swapping the whole batch out lets append go on during the write; writing tells flush
        // that an empty pending does not yet mean the work is done.
        std::deque<std::string> batch;
        batch.swap(pending);
        writing = true;
        lock.unlock();
        // Opened on the first line (a server that logs nothing leaves no
        // file) and kept open from then on.
        if (!file)
            file = std::fopen(filePath.c_str(), "ab");
        if (file) {
            for (const std::string& line : batch)
                std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
        }
        lock.lock();
        writing = false;
        fileIdle.notify_all();
    }
    writing = false;
    fileIdle.notify_all();
}

void ServerLog::show(const std::wstring& text) {
    queue.push(new std::wstring(text));
}

bool ServerLog::popLine(std::wstring& out) {
    std::wstring* line = nullptr;
    if (!queue.pop(line))
        return false;
    std::unique_ptr<std::wstring> owned(line);
    out = std::move(*owned);
    return true;
}

std::string ServerLog::timeOfDay() {
    // localtime_r need not read the time zone settings itself, so tzset does it first.
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}
