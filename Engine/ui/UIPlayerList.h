#pragma once
#include "ui/UIObject.h"
#include <string>
#include <utility>
#include <vector>

class UIAlphaBox;

// The lobby's players: one row each with the name and a coloured state.
class UIPlayerList : public UIObject {
public:
    void onInitialize() override;
    void onClear() override;

    // Refused (false) once the list holds maxEntries players: peers send the list.
    bool addPlayer(const std::wstring& name, int state);
    void clear();
    void refresh();
    size_t entryCount() const { return entries.size(); }

    static std::wstring stateText(int state);
    // The colour follows the text ("Unknown" and anything else is red).
    static void stateColor(const std::wstring& text, float out[4]);

    UIAlphaBox* background = nullptr;
    UIObject* rows = nullptr;
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    // The server's player limit; the lobby sets it from the configuration.
    size_t maxEntries = 20;
};
