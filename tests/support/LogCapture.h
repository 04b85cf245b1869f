#pragma once
#include "core/DebugOutput.h"
#include <algorithm>
#include <string>
#include <vector>

// The log lines of a test, captured on the test thread (network channels
// included) for as long as it lives.
struct LogCapture {
    LogCapture() {
        DebugOutput* log = DebugOutput::getInstance();
        log->setOwnerThread();
        log->setDropNetworkChannels(false);
        log->setDebuggerSink([this](const std::wstring& line) { lines.push_back(line); });
    }
    ~LogCapture() { DebugOutput::getInstance()->setDebuggerSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(const std::wstring& text) const {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; }));
    }
    bool contains(const std::wstring& text) const { return count(text) > 0; }

    std::vector<std::wstring> lines;
};
