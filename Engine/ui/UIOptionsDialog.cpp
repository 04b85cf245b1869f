/*
 * Builds the options window and writes each change straight into the configuration. Three tabs
 * share one area: a tab's handler calls selectTab, which recolours the tabs and hides all the
 * pages, and then shows its own. Each row's control starts from the configured value, and its
 * handler changes the configuration, with the value buttons then taking their new caption from it.
 * Handlers for buttons act on the press and ignore the release. Key rows are handled by the list
 * itself, which is given the configuration, the default keys and this dialog as listener.
 */
#include "ui/UIOptionsDialog.h"
#include "core/GameConfig.h"
#include "core/InputSystem.h"
#include "ui/UIButton.h"
#include "ui/UIDialogStyle.h"
#include "ui/UIItemListBox.h"
#include "ui/UISlider.h"
#include "ui/UISliderBar.h"
#include "ui/UISprite.h"
#include "ui/UIStaticText.h"
#include <algorithm>

namespace {
constexpr float kSensitivityScale = 0.04f;

// The caption is what the player reads, the action is the name the binding is stored under. They
// may differ, as "Craft" and "Use" do, so a caption can be reworded freely while an action cannot.
const struct {
    const wchar_t* caption;
    const wchar_t* action;
} kKeyRows[] = {
    {L"Move Forward", L"Move Forward"},
    {L"Move Backward", L"Move Backward"},
    {L"Strafe Left", L"Strafe Left"},
    {L"Strafe Right", L"Strafe Right"},
    {L"Crouch", L"Crouch"},
    {L"Jump", L"Jump"},
    {L"Primary Action", L"Primary Action"},
    {L"Secondary Action", L"Secondary Action"},
    {L"Inventory", L"Toggle Creative Mode Inv"},
    {L"Put Away Item", L"Put Away Hand Item"},
    {L"Craft", L"Use"},
    {L"Show Players", L"Show Players"},
    {L"Toggle Physics", L"Toggle Physics"},
    {L"Pick Item/Block", L"Pick Block"},
    {L"Chat", L"Chat Mode"},
};

std::wstring yesNo(bool v) {
    return v ? L"Yes" : L"No";
}

// Cycles 3, 5, 7, 9 and back to 3. A value outside these, such as 12, joins the cycle at 5.
int nextDistance(int v) {
    switch (v) {
        case 3:
            return 5;
        case 5:
            return 7;
        case 7:
            return 9;
        case 9:
            return 3;
        default:
            return 5;
    }
}
}

UIOptionsDialog::UIOptionsDialog(GameConfig& config, std::function<std::wstring(const std::wstring&)> defaultKey)
    : config(config), defaultKey(std::move(defaultKey)) {}

// The prefix appears only for a value without a name: 7 gives "Normal", while 12 gives "View
// Distance: 12". The four named values are those nextDistance cycles through.
std::wstring UIOptionsDialog::distanceText(int v, const std::wstring& prefix) {
    switch (v) {
        case 3:
            return L"Tiny";
        case 5:
            return L"Small";
        case 7:
            return L"Normal";
        case 9:
            return L"Far";
        default:
            return prefix + std::to_wstring(static_cast<long long>(v));
    }
}

std::wstring UIOptionsDialog::particleText(int v) {
    static const wchar_t* const names[] = {L"Low", L"Medium", L"High", L"Very High"};
    // The range check guards the array; a value outside it is shown as its number, so 5 reads "5".
    return v >= 0 && v <= 3 ? names[v] : std::to_wstring(v);
}

std::wstring UIOptionsDialog::filterText(int v) {
    static const wchar_t* const names[] = {L"None",           L"Bilinear",       L"Trilinear",      L"Anisotropic 2x",
                                           L"Anisotropic 4x", L"Anisotropic 8x", L"Anisotropic 16x"};
    // The names follow the stored number, so 3 is "Anisotropic 2x" and 6 is "Anisotropic 16x". A
    // new name also needs this bound and those in onTextureFilterClicked changed.
    return v >= 0 && v <= 6 ? names[v] : std::to_wstring(v);
}

std::wstring UIOptionsDialog::shadowText(int v) {
    static const wchar_t* const names[] = {L"Off", L"Low", L"Medium", L"High"};
    return v >= 0 && v <= 3 ? names[v] : std::to_wstring(v);
}

// Takes the handler as a member pointer so that one helper serves all the value rows. The stored
// lambda keeps this dialog's address, so the button must not outlive the dialog.
UIButton* UIOptionsDialog::valueButton(const std::wstring& caption, void (UIOptionsDialog::*clicked)(bool)) {
    UIButton* b = UIDialogStyle::valueButton(caption);
    b->bindInput(
        L"LClick", [this, clicked](bool p) { (this->*clicked)(p); }, InputSystem::kOncePerPress);
    return b;
}

UISliderBar* UIOptionsDialog::sliderBar(float value, void (UIOptionsDialog::*changed)(float)) {
    auto* bar = new UISliderBar();
    bar->Initialize(0.0f, 0.0f, 200.0f, 13.0f);
    // The value is set before the callback is attached, so filling in the starting position cannot
    // write back to the configuration.
    bar->slider->setValue(value);
    bar->slider->valueCallback = [this, changed](float v) { (this->*changed)(v); };
    return bar;
}

void UIOptionsDialog::onInitialize() {
    // Added first, and so drawn beneath everything that follows.
    UIDialogStyle::addBackground(this);
    const float once = InputSystem::kOncePerPress;
    inputTabButton = UIDialogStyle::bigButton(0, L"Input");
    inputTabButton->bindInput(
        L"LClick", [this](bool p) { showInputTab(p); }, once);
    addChild(inputTabButton);
    videoTabButton = UIDialogStyle::bigButton(1, L"Video");
    videoTabButton->bindInput(
        L"LClick", [this](bool p) { showVideoTab(p); }, once);
    addChild(videoTabButton);
    audioTabButton = UIDialogStyle::bigButton(2, L"Audio");
    audioTabButton->bindInput(
        L"LClick", [this](bool p) { showAudioTab(p); }, once);
    addChild(audioTabButton);

    videoList = UIDialogStyle::optionList();
    addChild(videoList);
    // The pointer is kept besides the list's own, because the click handler has to change this
    // button's caption later.
    viewDistanceButton =
        valueButton(distanceText(config.viewDistance, L"View Distance: "), &UIOptionsDialog::onViewDistanceClicked);
    videoList->addItem(L"View Distance", viewDistanceButton);
    particleLimitButton = valueButton(particleText(config.particleLimit), &UIOptionsDialog::onParticleLimitClicked);
    videoList->addItem(L"Particle Limit", particleLimitButton);
    textureFilterButton = valueButton(filterText(config.textureFilter), &UIOptionsDialog::onTextureFilterClicked);
    videoList->addItem(L"Texture Filter", textureFilterButton);
    objectDistanceButton = valueButton(distanceText(config.objectDistance, L"Object Distance: "),
                                       &UIOptionsDialog::onObjectDistanceClicked);
    videoList->addItem(L"Object Distance", objectDistanceButton);
    shadowQualityButton = valueButton(shadowText(config.shadowQuality), &UIOptionsDialog::onShadowQualityClicked);
    videoList->addItem(L"Shadow Quality", shadowQualityButton);
    cloudsButton = valueButton(yesNo(config.renderClouds), &UIOptionsDialog::onCloudsClicked);
    videoList->addItem(L"Clouds Enabled", cloudsButton);
    bloomButton = valueButton(yesNo(config.bloom), &UIOptionsDialog::onBloomClicked);
    videoList->addItem(L"Bloom Enabled", bloomButton);

    audioList = UIDialogStyle::optionList();
    addChild(audioList);
    masterVolumeBar = sliderBar(config.soundVolume, &UIOptionsDialog::onMasterVolumeChanged);
    audioList->addItem(L"Master Volume", masterVolumeBar);
    ambientVolumeBar = sliderBar(config.ambientSoundVolume, &UIOptionsDialog::onAmbientVolumeChanged);
    audioList->addItem(L"Ambient Volume", ambientVolumeBar);

    // Made here but added to the input list further down, after the key rows, which puts these two
    // at its end.
    invertMouseButton = valueButton(yesNo(config.invertMouse), &UIOptionsDialog::onInvertMouseClicked);
    mouseSensitivityBar =
        sliderBar(config.mouseSensitivity / kSensitivityScale, &UIOptionsDialog::onMouseSensitivityChanged);

    inputPanel = new UISprite();
    // The panel has no size of its own: it shifts the list inside it by 462, 50 and lets the whole
    // page be shown or hidden with one call.
    inputPanel->Initialize(462.0f, 50.0f, 0.0f, 0.0f);
    addChild(inputPanel);
    inputList = new UIItemListBox();
    // The source is filled in before the list is initialized and before any row is added, so
    // neither step meets it half set.
    inputList->keybindSource.config = &config;
    inputList->keybindSource.defaultKey = defaultKey;
    inputList->keybindSource.listener = this;
    inputList->Initialize(0.0f, 0.0f, 998.0f, 552.0f);
    inputPanel->addChild(inputList);
    for (const auto& row : kKeyRows)
        inputList->addKeybindItem(row.caption, row.action);
    inputList->addItem(L"Invert Mouse", invertMouseButton);
    inputList->addItem(L"Mouse Sensitivity", mouseSensitivityBar);
    // Stays last, since selecting a tab touches all three tab buttons and all three pages.
    showInputTab(true);
}

void UIOptionsDialog::setUserKeybind(const std::wstring& key, const std::wstring& action) {
    auto& binds = config.userKeybinds;
    // Keys map to actions, so the action's old key has to be searched for by value and removed, or
    // both keys would trigger it. With Jump on K and now set to J, the K entry goes and J is
    // added. If J belonged to another action, that one loses its entry. Leaving the loop right
    // after the erase matters, as the iterator is no longer valid.
    for (auto it = binds.begin(); it != binds.end(); ++it)
        if (it->second == action) {
            binds.erase(it);
            break;
        }
    binds[key] = action;
}

void UIOptionsDialog::selectTab(UIButton* pressedTab) {
    UIDialogStyle::click();
    // The chosen tab's gold picture takes a white, outlined caption: khaki
    // on it could hardly be read.
    const float khaki[4] = {240.0f / 255.0f, 230.0f / 255.0f, 140.0f / 255.0f, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (UIButton* tab : {inputTabButton, videoTabButton, audioTabButton}) {
        const bool chosen = tab == pressedTab;
        tab->setTexture(chosen ? "ui/MainMenu/button_on.png" : "ui/MainMenu/button_off.png");
        // Both arrays hold four floats, red to alpha, and the chosen one is copied whole into the
        // tab.
        std::copy(chosen ? white : khaki, (chosen ? white : khaki) + 4, tab->labelColor);
        // A tab without a label still gets its picture and stored colour.
        if (!tab->label)
            continue;
        tab->label->outlined = chosen;
        // A tab under the mouse or held down keeps the colour it shows now; the new one is only
        // stored in labelColor. The tab just clicked is usually in this state.
        if (tab->buttonState != UIButton::eStateMouseOver && tab->buttonState != UIButton::eStatePressed)
            std::copy(tab->labelColor, tab->labelColor + 4, tab->label->color);
    }
    // All three pages go, including the one about to be shown, so the caller must show its page
    // after this call.
    inputPanel->hide();
    videoList->hide();
    audioList->hide();
}

void UIOptionsDialog::showInputTab(bool pressed) {
    // The null check covers a call that comes before onInitialize has made the page.
    if (!pressed || !inputPanel)
        return;
    selectTab(inputTabButton);
    invertMouseButton->show();
    mouseSensitivityBar->show();
    inputPanel->show();
}

void UIOptionsDialog::showVideoTab(bool pressed) {
    if (!pressed || !videoList)
        return;
    selectTab(videoTabButton);
    videoList->show();
}

void UIOptionsDialog::showAudioTab(bool pressed) {
    if (!pressed || !audioList)
        return;
    selectTab(audioTabButton);
    audioList->show();
}

void UIOptionsDialog::onViewDistanceClicked(bool pressed) {
    if (!pressed)
        return;
    UIDialogStyle::click();
    // The configuration changes first, and the caption is then made from it, so the two cannot
    // differ.
    config.viewDistance = nextDistance(config.viewDistance);
    viewDistanceButton->setText(distanceText(config.viewDistance, L"View Distance: "));
}

void UIOptionsDialog::onObjectDistanceClicked(bool pressed) {
    if (!pressed)
        return;
    UIDialogStyle::click();
    config.objectDistance = nextDistance(config.objectDistance);
    objectDistanceButton->setText(distanceText(config.objectDistance, L"Object Distance: "));
}

void UIOptionsDialog::onParticleLimitClicked(bool pressed) {
    if (!pressed)
        return;
    UIDialogStyle::click();
    // A number outside the named range is kept as it is: a configured 10 survives any number of
    // clicks.
    if (config.particleLimit < 0 || config.particleLimit > 3)
        return;
    // Wraps after the last name: 3 becomes 4 % 4 = 0, which is "Low" again.
    config.particleLimit = (config.particleLimit + 1) % 4;
    particleLimitButton->setText(particleText(config.particleLimit));
}

void UIOptionsDialog::onTextureFilterClicked(bool pressed) {
    if (!pressed)
        return;
    UIDialogStyle::click();
    if (config.textureFilter < 0 || config.textureFilter > 6)
        return;
    // Seven filters, so 6 wraps to 0, from "Anisotropic 16x" to "None".
    config.textureFilter = (config.textureFilter + 1) % 7;
    textureFilterButton->setText(filterText(config.textureFilter));
}

void UIOptionsDialog::onShadowQualityClicked(bool pressed) {
    if (!pressed)
        return;
    UIDialogStyle::click();
    if (config.shadowQuality < 0 || config.shadowQuality > 3)
        return;
    // From "High", 3, the next click returns to 0, "Off".
    config.shadowQuality = (config.shadowQuality + 1) % 4;
    shadowQualityButton->setText(shadowText(config.shadowQuality));
}

void UIOptionsDialog::onCloudsClicked(bool pressed) {
    if (!pressed)
        return;
    config.renderClouds = !config.renderClouds;
    cloudsButton->setText(yesNo(config.renderClouds));
}

void UIOptionsDialog::onBloomClicked(bool pressed) {
    if (!pressed)
        return;
    config.bloom = !config.bloom;
    bloomButton->setText(yesNo(config.bloom));
}

void UIOptionsDialog::onInvertMouseClicked(bool pressed) {
    if (!pressed)
        return;
    // The current state is read from the caption, not from the configuration. The comparison
    // depends on the exact word yesNo returns for true, so changing that word means changing it
    // here as well.
    const bool wasYes = invertMouseButton->getText() == L"Yes";
    config.invertMouse = !wasYes;
    invertMouseButton->setText(yesNo(config.invertMouse));
}

void UIOptionsDialog::onMasterVolumeChanged(float v) {
    // Called with the slider's new value, which is stored unscaled, just as onInitialize passes it
    // in.
    config.soundVolume = v;
}

void UIOptionsDialog::onAmbientVolumeChanged(float v) {
    config.ambientSoundVolume = v;
}

void UIOptionsDialog::onMouseSensitivityChanged(float v) {
    // Undoes the division made when the slider was filled in: a slider value of 1 stores 0.04.
    config.mouseSensitivity = v * kSensitivityScale;
}
