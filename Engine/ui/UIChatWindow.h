#pragma once
#include "ui/UIHistoryWindow.h"
#include <string>
#include <vector>

// A chat box: an input line and twelve lines of history that fade after a
// few seconds (the lobby's copy neither fades nor closes).
class UIChatWindow : public UIHistoryWindow {
public:
    static constexpr int kVisibleLines = 12;

    UIChatWindow() : UIHistoryWindow(kVisibleLines) {}

    void onInitialize() override;

    void open();
    void close(bool pressed);
    void send();
    void addMessage(const std::wstring& text);
    void clear();
    void repeatLastCommand(bool pressed);
    // Splits at blanks into lines no wider than the width in the chat font.
    std::vector<std::wstring> wrap(const std::wstring& text, float width) const;

    bool closeAfterSending = true;
    bool fading = true;

protected:
    void bindWindowKeys(UIObjectWithInput* widget) override;

private:
    void fadeLine(int k, float from, float to, float duration, float delay);
};
