#pragma once
#include <string>

// Told by a key-binding button of the key it captured for its action (the
// options dialog implements it).
class UIKeybindListener {
public:
    virtual ~UIKeybindListener() = default;
    virtual void setUserKeybind(const std::wstring& keyName, const std::wstring& actionName) = 0;
};
