#pragma once
#include "support/TempFolder.h"
#include "core/DebugOutput.h"

#include <cstdlib>

// A fresh working folder whose "home" holds the user data (and so the save
// folder), with a new logger owned by the calling thread.
class TempServerHome {
public:
    TempServerHome() : folder(true) {
        setenv("XDG_DATA_HOME", (folder.path / "home").c_str(), 1);
        DebugOutput::destroyInstance();
        DebugOutput::getInstance()->setOwnerThread();
    }
    ~TempServerHome() {
        DebugOutput::destroyInstance();
        unsetenv("XDG_DATA_HOME");
    }
    TempServerHome(const TempServerHome&) = delete;
    TempServerHome& operator=(const TempServerHome&) = delete;

    const std::filesystem::path& path() const { return folder.path; }

private:
    TempFolder folder;
};
