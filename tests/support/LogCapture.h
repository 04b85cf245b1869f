#pragma once
#include "core/DebugOutput.h"
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// The log lines of a test, captured for as long as it lives (network channels
// included); the test thread owns the log. Lines logged directly from other
// threads are taken under a lock: read them through snapshot() while such
// threads run.
struct LogCapture {
    enum Mode {
        // The lines as logged; what other threads queue is not read.
        TestThread,
        // Lines without their decoration, and every read first prints what
        // other threads queued (for servers and clients with threads).
        AllThreadsUndecorated,
    };

    explicit LogCapture(Mode mode = TestThread) : allThreads(mode == AllThreadsUndecorated) {
        DebugOutput* log = DebugOutput::getInstance();
        log->setOwnerThread();
        log->setDropNetworkChannels(false);
        if (allThreads)
            log->setDecoration(false, false);
        log->setDebuggerSink([this](const std::wstring& line) {
            std::lock_guard<std::mutex> guard(mutex);
            lines.push_back(line);
        });
    }
    ~LogCapture() { DebugOutput::getInstance()->setDebuggerSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(const std::wstring& text) const {
        std::vector<std::wstring> now = snapshot();
        return int(std::count_if(now.begin(), now.end(),
                                 [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; }));
    }
    bool contains(const std::wstring& text) const { return count(text) > 0; }
    std::vector<std::wstring> snapshot() const {
        if (allThreads)
            DebugOutput::getInstance()->flushQueue();
        std::lock_guard<std::mutex> guard(mutex);
        return lines;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex);
        lines.clear();
    }

    const bool allThreads;
    mutable std::mutex mutex;
    std::vector<std::wstring> lines;
};
