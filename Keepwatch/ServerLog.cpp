#include "Keepwatch/ServerLog.h"
#include "core/DebugOutput.h"
#include "core/StringUtils.h"

#include <cstdio>
#include <ctime>
#include <memory>

ServerLog::ServerLog(std::string path) : filePath(std::move(path)) {}

ServerLog::~ServerLog() {
    uninstall();
    std::wstring* line = nullptr;
    while (queue.pop(line)) delete line;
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

void ServerLog::append(const std::wstring& text) {
    show(text);
    std::string line = "[" + timeOfDay() + "] " + toNarrow(text);
    std::lock_guard<std::mutex> lock(fileMutex);
    if (FILE* f = std::fopen(filePath.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

void ServerLog::show(const std::wstring& text) {
    queue.push(new std::wstring(text));
}

bool ServerLog::popLine(std::wstring& out) {
    std::wstring* line = nullptr;
    if (!queue.pop(line)) return false;
    std::unique_ptr<std::wstring> owned(line);
    out = std::move(*owned);
    return true;
}

std::string ServerLog::timeOfDay() {
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}
