// The client's process entry: one instance only, the store platform's start
// and stop points, the game's start-up, loop and shutdown, and the crash
// back-trace for an exception that escapes them.
#include "app/Game.h"
#include "core/CrashLog.h"
#include "core/DebugOutput.h"
#include "core/FileSystem.h"
#include "core/StringUtils.h"
#include "Platform/Window/MessageBox.h"
#include "Platform/Window/SingleInstanceLock.h"
#include "Platform/Window/StorePlatform.h"
#include <exception>

namespace {
void logException(const std::exception& e) {
    DebugOutput::getInstance()->printChannelPriorityA(eDebugChannelSystem, ePriorityCritical, "Exception Occurred: %s",
                                                      e.what());
    writeCrashLog(L"log.txt");
}
}

int main() {
    // The libraries load from the system's library path; there is no
    // library folder to set.
    SingleInstanceLock instance(FileSystem::userDataFolder() / "Halvane" / "Vorrick.lock");
    if (!instance.acquire()) {
        MessageBox::show("Fatal Error", "An instance of Vorrick is already running!");
        return 1;
    }

    StorePlatform::init();
    StorePlatform::setWarningHook([](int, const std::string& text) {
        DebugOutput::getInstance()->output(eDebugChannelSystem, ePriorityWarning, toWide(text));
    });
    StorePlatform::setNotificationPositionTopRight();

    int exitCode = 0;
    {
        Game game;
        DebugOutput::getInstance()->setMessageBoxHook(
            [](const std::wstring& text) { MessageBox::show("Vorrick", toNarrow(text)); });
        bool started = false;
        try {
            // A start-up that stops without an exception exits nonzero
            // (missing "Assets/", no window, no device) so scripts can tell.
            if (game.init() != 0)
                exitCode = 1;
            else
                started = true;
            if (started)
                game.run();
        } catch (const std::exception& e) {
            // The normal shutdown still runs; the exit code says it failed.
            logException(e);
            started = true;
            exitCode = 1;
        }
        if (started) {
            try {
                game.shutdown();
            } catch (const std::exception& e) {
                logException(e);
                exitCode = 1;
            }
        }
    }
    StorePlatform::shutdown();
    return exitCode;
}
