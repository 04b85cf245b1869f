#pragma once
#include "ui/UIObjectWithInput.h"
#include <deque>
#include <string>
#include <vector>

class IChatCommands;
class UIAlphaBox;
class UIInputBox;
class UIStaticText;

// A chat box: an input line and twelve lines of history that fade after a
// few seconds (the lobby's copy neither fades nor closes).
class UIChatWindow : public UIObjectWithInput {
public:
    static constexpr int kVisibleLines = 12;
    // Remote peers feed the history: only the newest lines are kept.
    static constexpr size_t kHistoryLimit = 200;

    void onInitialize() override;
    void onClear() override;

    void open();
    void close(bool pressed);
    void send();
    void addMessage(const std::wstring& text);
    void clear();
    void repeatLastCommand(bool pressed);
    void recallPrevious(bool pressed);
    void recallNext(bool pressed);
    void scrollUp(bool pressed);
    void scrollDown(bool pressed);
    void showLines();
    // Splits at blanks into lines no wider than the width in the chat font.
    std::vector<std::wstring> wrap(const std::wstring& text, float width) const;

    IChatCommands* commands = nullptr;
    UIAlphaBox* background = nullptr;
    UIInputBox* inputBox = nullptr;
    bool closeAfterSending = true;
    bool fading = true;
    std::vector<std::wstring> sentLines;
    std::deque<std::wstring> history;
    UIStaticText* lines[kVisibleLines] = {};
    int recallIndex = -1;
    int firstVisible = 0;
    int lastVisible = 0;

private:
    void bindChatKeys(UIObjectWithInput* widget);
    void fadeLine(int k, float from, float to, float duration, float delay);
};
