#pragma once
#include "ui/UIObject.h"
#include <cstdint>

class PlayerNotices;
class UIAlphaBox;
class UIButton;
class UIStaticText;

// What the player must be told (PlayerNotices), drawn by the game's own
// widgets so it shows on any desktop, on a dark backing across the screen's
// middle, until "OK" is clicked. Nothing is drawn while nothing is held; the
// widget stays shown (its Process polls the notices) and its owner keeps it
// above the other widgets (UIManager::keepOnTop).
class UINoticeBox : public UIObject {
public:
    explicit UINoticeBox(PlayerNotices& notices) : notices(notices) {}
    void onInitialize() override;
    int Process() override;
    // Forgets the held lines (the OK button's click).
    void dismiss();
    bool isShowing() const { return showing; }

    static constexpr int kLines = 4;
    static constexpr float kWidth = 1100.0f;
    static constexpr float kLineHeight = 28.0f;

    UIAlphaBox* backing = nullptr;
    UIStaticText* lines[kLines] = {};
    UIButton* okButton = nullptr;

private:
    void refresh();
    PlayerNotices& notices;
    uint64_t shownRevision = ~uint64_t(0);
    bool showing = false;
};
