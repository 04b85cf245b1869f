#pragma once

class Renderer;
class UIButton;
class UIItemListBox;
class UIManager;
class UISliderBar;

// The playing HUD's post-processing tuning panel: one slider row per effect
// setting of the renderer and a button that writes them to the effects file.
// Emissive intensity and bloom strength run from 0 to 2, so their sliders
// stand at half the setting. Main thread only.
class PostProcessingPanel {
public:
    static constexpr int kRows = 5;
    struct Row {
        const wchar_t* label;
        // Setting = slider value times this.
        float scale;
    };
    static const Row kRowTable[kRows];

    // The list box, hidden, at the end of the manager's root (on top).
    void build(UIManager& ui);
    bool isBuilt() const { return list != nullptr; }
    // The renderer the sliders tune and the button saves; the sliders take
    // its current values. Null: the panel changes nothing.
    void attach(Renderer* renderer);
    // Shows or hides the panel; true when it is now shown.
    bool toggle();
    bool isShown() const;

    UIItemListBox* list = nullptr;
    UISliderBar* sliders[kRows] = {};
    UIButton* saveButton = nullptr;

private:
    // The renderer's setting of the row.
    float* setting(int row) const;
    void showRendererValues();
    void onSliderMoved(int row, float value);
    void onSaveClicked(bool pressed);

    Renderer* renderer = nullptr;
};
