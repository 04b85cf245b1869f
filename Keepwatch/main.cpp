// Keepwatch, the dedicated server: a terminal window over the server core.
#include "Keepwatch/ServerController.h"
#include "Keepwatch/ServerLog.h"
#include "Keepwatch/tui/KeepwatchDlg.h"
#include "core/DebugOutput.h"

#include <clocale>
#include <csignal>
#include <unistd.h>

namespace {
void onCloseSignal(int) {
    CKeepwatchDlg::requestClose();
}

void installSignals() {
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the idle wait ends at once and the window closes
    // with the Stop steps, saving the world.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}
}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    installSignals();
    DebugOutput::getInstance()->setOwnerThread();
    int result;
    {
        ServerLog log;
        // The window draws on standard output when it is the terminal.
        log.setNarrowToWindow(isatty(STDOUT_FILENO));
        log.install();
        ServerController controller(log);
        CKeepwatchDlg window(controller);
        result = window.DoModal();
    }
    DebugOutput::destroyInstance();
    return result;
}
