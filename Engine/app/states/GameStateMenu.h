#pragma once
#include "app/states/GameStateWithUI.h"

// The main menu's state: its screens come with the menu's own work; here it
// enters, leaves, takes its key bindings and draws its (empty) tree.
class GameStateMenu : public GameStateWithUI {
public:
    using GameStateWithUI::GameStateWithUI;
    int Render() override;
    int Process() override;
    int Initialize() override;
    void Release() override {}
    // The input system first; then the UI manager's answer.
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    std::wstring getName() const override { return L"Menu"; }
};
