#pragma once
#include "ui/UIHistoryWindow.h"
#include <functional>
#include <string>

// The drop-down command console: an input line under a panel of seventeen
// history lines; every command and its answer are echoed.
class UIConsole : public UIHistoryWindow {
public:
    static constexpr int kVisibleLines = 17;

    UIConsole() : UIHistoryWindow(kVisibleLines) {}

    void onInitialize() override;
    void onMouseEnter() override;

    void open();
    void close();
    void submit();
    void addLine(const std::wstring& text);

    // The playing state's console toggle ("escape" and the grave accent).
    std::function<void(bool)> toggle;

protected:
    void bindWindowKeys(UIObjectWithInput* widget) override;
};
