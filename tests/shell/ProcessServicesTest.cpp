/*
 * Exercises three services that sit on the operating system: a lock file with one holder at a
 * time, a program run with its output kept in a report file, and a message box that an environment
 * variable turns off. The lock is contested both inside one process and from a forked child. Tests
 * that touch the disk use a temporary folder of their own.
 */
#include "support/TempFolder.h"
#include "Platform/Window/Diagnostics.h"
#include "Platform/Window/MessageBox.h"
#include "Platform/Window/SingleInstanceLock.h"
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

TEST(SingleInstanceLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempFolder folder;
    const auto path = folder.path / "Halvane" / "Vorrick.lock";
    SingleInstanceLock first(path);
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(first.acquire()) << "taking it again in the same holder is fine";
    {
        SingleInstanceLock second(path);
        EXPECT_FALSE(second.acquire());
    }
    // Another process sees it held too.
    const pid_t child = fork();
    // A refused lock becomes exit status 1. _exit skips destructors and exit handlers, so the
    // child never destroys its inherited copy of first.
    if (child == 0) {
        SingleInstanceLock other(path);
        _exit(other.acquire() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    first.release();
    SingleInstanceLock third(path);
    EXPECT_TRUE(third.acquire());
}

TEST(DiagnosticsTest, RunsAFixedArgumentListIntoTheReportFolder) {
    TempFolder folder;
    Diagnostics::Command command;
    // A shell would split at the semicolon and expand the backticks; echo just joins its two
    // arguments with a blank.
    command.argv = {"echo", "renderer; $(rm -rf /)", "`x`"};
    command.reportName = "report.txt";
    EXPECT_EQ(Diagnostics::run(folder.path / "Halvane", command), 0);
    std::ifstream report(folder.path / "Halvane" / "report.txt");
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_EQ(text.str(), "renderer; $(rm -rf /) `x`\n") << "arguments reach the program unchanged, no shell";

    command.argv = {"vorrick-no-such-program"};
    EXPECT_NE(Diagnostics::run(folder.path, command), 0);

    // A program that does not finish is stopped after the bound.
    command.argv = {"sleep", "30"};
    command.timeoutSeconds = 0.2;
    EXPECT_EQ(Diagnostics::run(folder.path, command), 0);
}

TEST(MessageBoxTest, AutomatedRunsNeverOpenABox) {
    setenv("VORRICK_NO_MESSAGE_BOX", "1", 1);
    EXPECT_FALSE(MessageBox::canShow());
    MessageBox::show("Fatal Error", "goes to standard error");
    // The environment belongs to the whole process, so the variable must not stay set for later
    // tests.
    unsetenv("VORRICK_NO_MESSAGE_BOX");
}
