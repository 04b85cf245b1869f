/*
 * Options widget that is also a keybind listener, so a captured key comes back through
 * setUserKeybind(). The tab and button handlers share one signature taking a pressed flag, and the
 * slider handlers take a float; these are the two member-pointer shapes that valueButton() and
 * sliderBar() accept. The handlers work on the one GameConfig held by reference, and the static
 * text helpers turn a raw setting into a caption.
 */
#pragma once
#include "ui/UIKeybindListener.h"
#include "ui/UIObject.h"
#include <functional>
#include <string>

class GameConfig;
class UIButton;
class UIItemListBox;
class UISliderBar;
class UISprite;

// The menu's options: key bindings and mouse (Input), picture settings
// (Video) and volumes (Audio). Every control writes its setting at once.
class UIOptionsDialog : public UIObject, public UIKeybindListener {
public:
    // defaultKey: the key the playing state's input binds to an action.
    UIOptionsDialog(GameConfig& config, std::function<std::wstring(const std::wstring&)> defaultKey);
    void onInitialize() override;

    void setUserKeybind(const std::wstring& keyName, const std::wstring& actionName) override;
    void showInputTab(bool pressed);
    void showVideoTab(bool pressed);
    void showAudioTab(bool pressed);
    void onViewDistanceClicked(bool pressed);
    void onParticleLimitClicked(bool pressed);
    void onTextureFilterClicked(bool pressed);
    void onObjectDistanceClicked(bool pressed);
    void onShadowQualityClicked(bool pressed);
    void onCloudsClicked(bool pressed);
    void onBloomClicked(bool pressed);
    void onInvertMouseClicked(bool pressed);
    void onMasterVolumeChanged(float value);
    void onAmbientVolumeChanged(float value);
    void onMouseSensitivityChanged(float value);

    // Static, so a caption depends on nothing but the arguments and can be checked without
    // building a dialog.
    static std::wstring distanceText(int value, const std::wstring& otherPrefix);
    static std::wstring particleText(int value);
    static std::wstring filterText(int value);
    static std::wstring shadowText(int value);

    // The widget pointers start null, so code that may run before the controls exist must test
    // them.
    UIButton* inputTabButton = nullptr;
    UIButton* videoTabButton = nullptr;
    UIButton* audioTabButton = nullptr;
    UIItemListBox* videoList = nullptr;
    UIItemListBox* audioList = nullptr;
    UISprite* inputPanel = nullptr;
    UIItemListBox* inputList = nullptr;
    UIButton* viewDistanceButton = nullptr;
    UIButton* particleLimitButton = nullptr;
    UIButton* textureFilterButton = nullptr;
    UIButton* objectDistanceButton = nullptr;
    UIButton* shadowQualityButton = nullptr;
    UIButton* cloudsButton = nullptr;
    UIButton* bloomButton = nullptr;
    UISliderBar* masterVolumeBar = nullptr;
    UISliderBar* ambientVolumeBar = nullptr;
    UIButton* invertMouseButton = nullptr;
    UISliderBar* mouseSensitivityBar = nullptr;

private:
    void selectTab(UIButton* pressedTab);
    // The handler must be a member of this class taking a float, as onMasterVolumeChanged() does.
    UISliderBar* sliderBar(float value, void (UIOptionsDialog::*changed)(float));
    UIButton* valueButton(const std::wstring& caption, void (UIOptionsDialog::*clicked)(bool));

    // Held by reference: the config must outlive the dialog.
    GameConfig& config;
    // Calling an empty std::function throws std::bad_function_call, so the constructor needs a
    // callable target.
    std::function<std::wstring(const std::wstring&)> defaultKey;
};
