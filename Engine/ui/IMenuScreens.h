#pragma once
#include <string>
#include <vector>

// What the menu dialogs ask of the menu state that hosts them.
class IMenuScreens {
public:
    virtual ~IMenuScreens() = default;
    // Hides every dialog and the lobby, with the flag also the main buttons;
    // drops the focus and the widget overrides.
    virtual void hideDialogs(bool alsoMainButtons) = 0;
    // The main buttons, and "Resume Game" while a world runs.
    virtual void showMenuButtons() = 0;
    virtual void resetLobby() = 0;
    virtual void showLobby() = 0;
    // As pressing the main menu's button again ("Click2", then the dialog).
    virtual void reopenNewGameDialog() = 0;
    virtual void reopenLoadGameDialog() = 0;
    virtual std::vector<std::wstring> generatorNames() const = 0;
    virtual int generatorVersion() const = 0;
};
