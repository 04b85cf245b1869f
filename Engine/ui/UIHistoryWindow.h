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

// A window with an input line above which the newest history lines show: the
// chat box and the console share the recall of sent lines and the scrolling.
class UIHistoryWindow : public UIObjectWithInput {
public:
    // Remote peers and commands feed the history: only the newest lines are kept.
    static constexpr size_t kHistoryLimit = 200;

    explicit UIHistoryWindow(int visibleLines);

    void onClear() override;

    void recallPrevious(bool pressed);
    void recallNext(bool pressed);
    void scrollUp(bool pressed);
    void scrollDown(bool pressed);
    void showLines();

    IChatCommands* commands = nullptr;
    UIAlphaBox* background = nullptr;
    UIInputBox* inputBox = nullptr;
    std::vector<std::wstring> sentLines;
    std::deque<std::wstring> history;
    // The visible lines, oldest at the top; the last one holds lastVisible.
    std::vector<UIStaticText*> lines;
    int recallIndex = -1;
    int firstVisible = 0;
    int lastVisible = 0;

protected:
    int visibleLines() const { return static_cast<int>(lines.size()); }
    // The recall and scroll keys, then the window's own.
    void bindHistoryKeys(UIObjectWithInput* widget);
    virtual void bindWindowKeys(UIObjectWithInput* widget) = 0;
    // A 32 high input line focused by a click, carrying the window's keys;
    // the caller adds it where it belongs.
    void createInputBox(float y, float width, const float normal[4], const float hover[4], const float focus[4],
                        std::function<void()> onSubmit);
    // The visible lines stacked 20 apart, the last one 20 above bottom.
    void createLines(float bottom);
    void rememberSent(const std::wstring& text);
    // Appends and keeps the newest lines in view; showLines puts them up.
    void appendHistory(const std::vector<std::wstring>& added);
};
