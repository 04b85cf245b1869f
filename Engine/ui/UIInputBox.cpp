/*
 * Turns key-down messages into edits of one line of text and shows the part that fits the box.
 * handleMessage changes text through keyText or a backspace, then fit moves scrollOffset and hands
 * the visible tail to the label. The text member is always the whole entry; the label may hold
 * only its end. Focus swaps the default text for an empty line and back, and picks the background
 * colour together with the mouse hover.
 */
#include "ui/UIInputBox.h"
#include "core/EngineGlobals.h"
#include "core/InputSystem.h"
#include "ui/UIAlphaBox.h"
#include "ui/UIStaticText.h"
#include <algorithm>
#include <cwctype>

std::function<bool()> UIInputBox::shiftHeld;

namespace {
struct KeyPair {
    int code;
    const wchar_t* plain;
    const wchar_t* shifted;
};
const KeyPair kSymbols[] = {
    {32, L" ", L" "},  {106, L"*", L"*"}, {107, L"+", L"+"},  {109, L"-", L"-"}, {110, L".", L"."},
    {111, L"/", L"/"}, {186, L";", L":"}, {187, L"=", L"+"},  {188, L",", L","}, {189, L"-", L"_"},
    {190, L".", L"."}, {191, L"/", L"?"}, {222, L"'", L"\""},
};
// Indexed by the digit. The entries are strings because the one for 5 is two characters long.
const wchar_t* const kShiftedDigits[10] = {L")", L"!", L"@", L"#", L"$", L"%%", L"^", L"&", L"*", L"("};

bool shiftIsHeld() {
    if (UIInputBox::shiftHeld)
        return UIInputBox::shiftHeld();
    InputSystem* input = EngineGlobals::getInstance()->inputSystem;
    // 16 is the virtual-key code of Shift.
    return input && input->isDown(16);
}
}

std::wstring UIInputBox::keyText(int key, bool shift, bool digits) {
    // Number pad digits come first, so they work the same with Shift held and in a digits-only
    // box: key 101 gives "5".
    if (key >= 96 && key <= 105)
        return std::wstring(1, static_cast<wchar_t>(L'0' + key - 96));
    if (digits)
        return key >= 48 && key <= 57 ? std::wstring(1, static_cast<wchar_t>(key)) : std::wstring();
    if (key >= 48 && key <= 57)
        return shift ? std::wstring(kShiftedDigits[key - 48]) : std::wstring(1, static_cast<wchar_t>(key));
    // The table must be searched before the letter test: 106 to 111 are also the character codes
    // of "j" to "o", so the pad's "*" would otherwise type "j".
    for (const auto& s : kSymbols)
        if (s.code == key)
            return shift ? s.shifted : s.plain;
    // Any other code that is a letter's character code types that letter
    // (the separator and F1 to F11 land on "l" and "p" to "z").
    const wchar_t c = static_cast<wchar_t>(key);
    if (key > 0 && key < 128 && std::iswalpha(c))
        return std::wstring(1, shift ? static_cast<wchar_t>(std::towupper(c)) : static_cast<wchar_t>(std::towlower(c)));
    return std::wstring();
}

void UIInputBox::onInitialize() {
    background = new UIAlphaBox();
    background->Initialize(0.0f, 0.0f, controller.size[0], controller.size[1]);
    setBackgroundColor(normalColor);
    addChild(background);
    label = new UIStaticText();
    label->Initialize(5.0f, 0.0f, 0.0f, 0.0f);
    label->setFont(L"FreeSans", 18);
    addChild(label);
}

void UIInputBox::setBackgroundColor(const float c[4]) {
    if (!background)
        return;
    background->color[0] = c[0];
    background->color[1] = c[1];
    background->color[2] = c[2];
    background->opacityFactor = c[3];
}

// Passes the box's own opacity on to its two children at each draw.
void UIInputBox::draw() {
    if (background)
        background->opacity() = controller.opacity;
    if (label)
        label->opacity() = controller.opacity;
}

float UIInputBox::labelWidthFrom(int offset) const {
    UIRenderer* r = renderer();
    // Without a renderer the width counts as 0, so the text is taken to fit and is not scrolled.
    if (!r || !label)
        return 0.0f;
    const size_t from = std::min(text.size(), static_cast<size_t>(std::max(0, offset)));
    float w = 0.0f, h = 0.0f;
    r->selectFont(label->fontName, label->pointSize);
    // Measures the display form of the text in the label's font, to match what is drawn.
    r->measureText(UIStaticText::displayText(text.substr(from)), w, h);
    return w;
}

void UIInputBox::fit() {
    if (!label)
        return;
    // The label starts 5 in from the left, and 10 less leaves the same margin on the right: a box
    // 200 wide has room for 190.
    const float room = controller.size[0] - 10.0f;
    scrollOffset = std::clamp(scrollOffset, 0, static_cast<int>(text.size()));
    // Only ever hides more characters at the front; bringing them back is left to the backspace
    // branch.
    while (scrollOffset < static_cast<int>(text.size()) && labelWidthFrom(scrollOffset) > room)
        ++scrollOffset;
    label->setText(text.substr(static_cast<size_t>(scrollOffset)));
}

// Shows the text from its start where it fits. textChangedCallback is not called from here.
void UIInputBox::setText(const std::wstring& t) {
    text = t;
    scrollOffset = 0;
    fit();
}

void UIInputBox::setDefaultText(const std::wstring& t) {
    defaultText = t;
    setText(t);
}

int UIInputBox::handleMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_KEYDOWN)
        return 0;
    const int key = static_cast<int>(wParam);
    const bool shift = shiftIsHeld();
    const std::wstring before = text;
    if (key == 8 && !text.empty()) {
        text.pop_back();
        const float room = controller.size[0] - 10.0f;
        if (scrollOffset >= 1) {
            // After a deletion, hidden characters return from the left as long as the result still
            // fits.
            while (scrollOffset > 0 && labelWidthFrom(scrollOffset - 1) <= room)
                --scrollOffset;
            if (labelWidthFrom(scrollOffset) > room)
                ++scrollOffset;
        }
    } else if (key == 13 || key == 27) {
        // Enter and Escape both end the editing and submit. The callback runs while this method
        // still needs the box, so it must not destroy it; if it changes the text,
        // textChangedCallback follows below.
        scrollOffset = 0;
        clearUIFocus();
        if (submitCallback)
            submitCallback();
    } else {
        // A full box swallows the key. Backspace, Enter and Escape are handled above and still
        // work.
        if (text.size() >= kMaxLength)
            return 1;
        text += keyText(key, shift, digitsOnly);
    }
    fit();
    if (text != before && textChangedCallback)
        textChangedCallback();
    return 1;
}

void UIInputBox::onMouseEnter() {
    // A focused box keeps its focus colour while the mouse passes over it.
    if (focusedUIObject != this)
        setBackgroundColor(hoverColor);
    UIObjectWithInput::onMouseEnter();
}

void UIInputBox::onMouseLeave() {
    if (focusedUIObject != this)
        setBackgroundColor(normalColor);
    UIObjectWithInput::onMouseLeave();
}

void UIInputBox::onFocus() {
    // Text equal to the default counts as a placeholder, so it is removed for typing and
    // onLoseFocus restores it if nothing was entered.
    if (text == defaultText)
        setText(L"");
    setBackgroundColor(focusColor);
}

void UIInputBox::onLoseFocus() {
    if (text.empty())
        setText(defaultText);
    setBackgroundColor(normalColor);
}
