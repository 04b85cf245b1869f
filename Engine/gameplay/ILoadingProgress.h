#pragma once
#include <string>

// The loading screen's progress line.
class ILoadingProgress {
public:
    virtual ~ILoadingProgress() = default;
    virtual void showProgress(const std::wstring& text) = 0;
};
