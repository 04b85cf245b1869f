#pragma once
#include "gameplay/ILoadingProgress.h"

// Progress where no loading screen shows it (servers, tests, headless worlds).
class NullLoadingProgress : public ILoadingProgress {
public:
    void showProgress(const std::wstring&) override {}
};
