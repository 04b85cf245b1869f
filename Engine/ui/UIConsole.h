#pragma once
#include "ui/UIObjectWithInput.h"
#include <deque>
#include <functional>
#include <string>
#include <vector>

class IChatCommands;
class UIAlphaBox;
class UIInputBox;
class UIStaticText;

// The drop-down command console: an input line under a panel of seventeen
// history lines; every command and its answer are echoed.
class UIConsole : public UIObjectWithInput {
public:
    static constexpr int kVisibleLines = 17;
    static constexpr size_t kHistoryLimit = 200;

    void onInitialize() override;
    void onClear() override;
    void onMouseEnter() override;

    void open();
    void close();
    void submit();
    void addLine(const std::wstring& text);
    void recallPrevious(bool pressed);
    void recallNext(bool pressed);
    void scrollUp(bool pressed);
    void scrollDown(bool pressed);
    void showLines();

    IChatCommands* commands = nullptr;
    // The playing state's console toggle ("escape" and the grave accent).
    std::function<void(bool)> toggle;
    UIAlphaBox* background = nullptr;
    UIInputBox* inputBox = nullptr;
    std::vector<std::wstring> sentLines;
    std::deque<std::wstring> history;
    UIStaticText* lines[kVisibleLines] = {};
    int recallIndex = -1;
    int firstVisible = 0;
    int lastVisible = 0;

private:
    void bindConsoleKeys(UIObjectWithInput* widget);
};
