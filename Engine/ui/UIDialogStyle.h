#pragma once
#include <functional>
#include <string>

class UIButton;
class UICheckBox;
class UIInputBox;
class UIItemListBox;
class UIObject;
class UIStaticText;
class UIYesNoDialog;

// The widgets the menu dialogs share: the faded background, big buttons,
// the option list, text boxes, value buttons and check boxes.
class UIDialogStyle {
public:
    // The background picture over the whole dialog (drawn first).
    static void addBackground(UIObject* dialog);
    // 348 by 87 at x 64 and y 83, 175 or 267 (index 0, 1, 2).
    static UIButton* bigButton(int index, const std::wstring& caption, float captionOffsetY = -3.0f);
    static UIItemListBox* optionList();
    static UIInputBox* textBox(bool digitsOnly = false);
    static UIButton* valueButton(const std::wstring& caption);
    static UICheckBox* checkBox(float x, float y, const std::wstring& caption);
    // Disabled: state 1 and a grey caption; enabled: state 0 and labelColor.
    static void setEnabled(UIButton* button, bool enabled);
    // The red line under the options that says why an action was refused;
    // hidden until there is something to say.
    static UIStaticText* errorText();
    // A yes/no question over the menu, added to the UI manager; none without
    // a root to put it in.
    static UIYesNoDialog* confirm(const std::wstring& message, std::function<void(bool)> onYes,
                                  std::function<void(bool)> onNo);
    // Called from the question's own button: it goes at the frame's end.
    static void closeConfirmation(UIYesNoDialog*& dialog);
    static void click();
    static void dropFocus();
};
