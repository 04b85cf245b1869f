/*
 * Raw records change a state per key, while captured mouse movement is passed on at once; update()
 * later walks the states, calls the bound callbacks and moves each key on from "went down" to
 * "held" and from "went up" to "up". Bindings come in two halves, key text to action from settings
 * and files, and action to callback from bind(). finalizeBindings() joins the halves, so it has to
 * run after both. Override tables, when set, are asked before the system's own. A system cannot be
 * deleted while its callbacks run, so destroy() parks it in a shared list until flushDeferred().
 */
#include "core/InputSystem.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/InputHost.h"
#include "core/StringUtils.h"
#include "core/Timer.h"
#include <algorithm>
#include <cwctype>
#include <filesystem>

namespace {
// Both tables of these rows are searched from the top and the first match wins.
struct NamedKey {
    const wchar_t* name;
    int code;
};

// Parse names, compared without case.
const NamedKey kParseNames[] = {
    {L"add", 107},        {L"backspace", 8}, {L"decimal", 110},  {L"delete", 46},      {L"divide", 111},
    {L"down", 40},        {L"end", 35},      {L"enter", 13},     {L"escape", 27},      {L"home", 36},
    {L"insert", 45},      {L"left", 37},     {L"pagedown", 34},  {L"pageup", 33},      {L"pause", 19},
    {L"printscreen", 42}, {L"return", 13},   {L"right", 39},     {L"space", 32},       {L"subtract", 109},
    {L"tab", 9},          {L"up", 38},       {L"multiply", 106}, {L"lclick", 1},       {L"rclick", 2},
    {L"shift", 16},       {L"ctrl", 17},     {L"alt", 18},       {L"mousewheelup", 3}, {L"mousewheeldown", 4},
    {L";", 186},          {L"/", 191},       {L"`", 192},        {L"[", 219},          {L"\\", 220},
    {L"]", 221},          {L".", 190},       {L"'", 222},        {L"+", 187},          {L",", 188},
    {L"-", 189},
};

// Kept apart from the parse names because each code needs one spelling for display: 13 parses from
// "enter" and "return" but shows as "Enter".
const NamedKey kDisplayNames[] = {
    {L"LClick", 1},     {L"RClick", 2},       {L"MouseWheelUp", 3}, {L"MouseWheelDown", 4},
    {L"Backspace", 8},  {L"Tab", 9},          {L"Enter", 13},       {L"Shift", 16},
    {L"Control", 17},   {L"Alt", 18},         {L"Pause", 19},       {L"Escape", 27},
    {L"Space", 32},     {L"PageUp", 33},      {L"PageDown", 34},    {L"End", 35},
    {L"Home", 36},      {L"Left", 37},        {L"Up", 38},          {L"Right", 39},
    {L"Down", 40},      {L"PrintScreen", 42}, {L"Insert", 45},      {L"Delete", 46},
    {L"Multiply", 106}, {L"Add", 107},        {L"Subtract", 109},   {L"Decimal", 110},
    {L"Divide", 111},   {L";", 186},          {L"+", 187},          {L",", 188},
    {L"-", 189},        {L".", 190},          {L"/", 191},          {L"`", 192},
    {L"[", 219},        {L"\\", 220},         {L"]", 221},          {L"'", 222},
};

// Action names go through this on both sides, in addBinding() and in bind(), so a file and the
// code may differ in case and still meet.
std::wstring upper(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

// The pointer refers to the value inside the map, so it holds only until that entry is erased;
// callers that run callbacks copy the value first.
template <typename Map, typename Key>
auto findOrNull(const Map& map, const Key& key) -> const typename Map::mapped_type* {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// One list for all systems, created on first use, holding those whose deletion has to wait.
std::vector<InputSystem*>& deferred() {
    static std::vector<InputSystem*> list;
    return list;
}

// Longer key texts are cut to this many characters before they are split.
constexpr size_t kComboTextLimit = 255;
}

bool InputSystem::keyboardDown[InputSystem::kKeyCount] = {};

// Clears only the shared record of physically held keys, not the states of any system. If a
// release was missed, the key would stay marked as held and its next press would be dropped as
// auto-repeat.
void InputSystem::forgetHeldKeys() {
    std::fill(std::begin(keyboardDown), std::end(keyboardDown), false);
}

// The state arrays have no initial values of their own, so the reset must come before anything
// reads them.
InputSystem::InputSystem(InputHost* host) : keyStates(&states), host(host) {
    comboCallbacks.max_load_factor(1.0f);
    resetKeyStates();
}

// Leaves the waiting list, so that a system deleted directly while parked is not deleted a second
// time by flushDeferred().
InputSystem::~InputSystem() {
    auto& list = deferred();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// While update() is on the stack it still reads and writes members after a callback returns, so
// the system is parked instead of deleted. Asking twice parks it once. After this call the caller
// must treat the pointer as gone in either case.
void InputSystem::destroy(InputSystem* system) {
    if (!system)
        return;
    if (system->updateDepth > 0) {
        auto& list = deferred();
        if (std::find(list.begin(), list.end(), system) == list.end())
            list.push_back(system);
        return;
    }
    delete system;
}

// Works on a list moved out of the shared one, because each destructor erases from the shared list
// and would otherwise disturb the loop. A system that is still updating is parked again for the
// next flush.
void InputSystem::flushDeferred() {
    auto list = std::move(deferred());
    deferred().clear();
    for (InputSystem* s : list) {
        if (s->updateDepth > 0)
            deferred().push_back(s);
        else
            delete s;
    }
}

size_t InputSystem::deferredCount() {
    return deferred().size();
}

// Tries the named keys, then F1 to F12, then the numpad digits, and last the first character.
// Empty text gives 0.
int InputSystem::parseKeyName(const std::wstring& name) {
    if (name.empty())
        return 0;
    const std::wstring lower = toLowerCopy(name);
    for (const auto& k : kParseNames)
        if (lower == k.name)
            return k.code;
    // The length test leaves a lone "f" to be read as the letter. "f5" gives 111 + 5 = 116.
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == L'f') {
        int n = 0;
        bool digits = true;
        for (size_t i = 1; i < lower.size(); ++i) {
            if (!std::iswdigit(lower[i]))
                digits = false;
            else
                n = n * 10 + (lower[i] - L'0');
        }
        if (digits && n >= 1 && n <= 12)
            return 111 + n;
    }
    // Needs exactly one digit after the word: "numpad7" gives 96 + 7 = 103.
    if (lower.size() == 7 && lower.compare(0, 6, L"numpad") == 0 && std::iswdigit(lower[6]))
        return 96 + (lower[6] - L'0');
    // Letters and digits have key codes equal to their upper-case characters, so "w" and "W" both
    // give 87.
    return static_cast<int>(std::towupper(name[0]));
}

// Splits the text at dashes; the last part is the key and the parts that name a modifier add their
// bits. "Ctrl-S" gives 83 | kCtrlBit.
int InputSystem::parseKeyCombo(const std::wstring& fullText) {
    const std::wstring text = fullText.substr(0, std::min(fullText.size(), kComboTextLimit));
    std::vector<std::wstring> names;
    size_t start = 0;
    for (;;) {
        const size_t dash = text.find(L'-', start);
        names.push_back(text.substr(start, dash == std::wstring::npos ? std::wstring::npos : dash - start));
        if (dash == std::wstring::npos)
            break;
        start = dash + 1;
    }
    // The last part is checked for a modifier too. "Shift" alone therefore gives 16 | kShiftBit,
    // the same value dispatch() builds while Shift is down, since the key then counts as its own
    // modifier.
    int bits = 0;
    for (const auto& n : names) {
        const std::wstring lower = toLowerCopy(n);
        if (lower == L"shift")
            bits |= kShiftBit;
        else if (lower == L"alt")
            bits |= kAltBit;
        else if (lower == L"ctrl")
            bits |= kCtrlBit;
    }
    return parseKeyName(names.back()) | bits;
}

// Takes a plain key code without modifier bits. Codes outside the table and the two ranges are
// shown as their character, so 65 gives "A".
std::wstring InputSystem::getKeyName(int code) {
    for (const auto& k : kDisplayNames)
        if (k.code == code)
            return k.name;
    if (code >= 96 && code <= 105)
        return L"Numpad" + std::to_wstring(code - 96);
    if (code >= 112 && code <= 123)
        return L"F" + std::to_wstring(code - 111);
    return std::wstring(1, static_cast<wchar_t>(code));
}

// emplace keeps an existing entry, so the first binding of a combination wins and later ones are
// ignored. keyToAction keeps the texts as written, for display; comboToAction holds the parsed
// code and the upper-case action, for matching.
void InputSystem::addBinding(const std::wstring& keyText, const std::wstring& action) {
    const int combo = parseKeyCombo(keyText);
    keyToAction.emplace(keyText, action);
    comboToAction.emplace(combo, upper(action));
}

void InputSystem::readBindingFile(const std::wstring& path, const std::wstring& stateName, bool optional) {
    // "Config/" files are read from the working folder; a run folder without
    // its own copy reads the bundled one through the asset search.
    std::wstring resolved = path;
    GameConfig* config = globals->gameConfig;
    if (!std::filesystem::exists(std::filesystem::path(toNarrow(path))) && config)
        resolved = config->getAssetPath(path);
    // Nothing writes an optional file: without one there is nothing to say.
    if (optional && !std::filesystem::exists(std::filesystem::path(toNarrow(resolved))))
        return;
    DataFile file;
    if (!file.load(resolved) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(
            eDebugChannelParsing, ePriorityWarning,
            L"Failed to successfully parse %s!  This is fine for first run, the file will be generated.\n",
            path.c_str());
        return;
    }
    // "All" is read before the state's own block, so where both bind the same combination the one
    // in "All" stays. Either block may be absent.
    for (DataBlock* block : {file.root->findChild(L"All"), file.root->findChild(stateName)}) {
        if (!block)
            continue;
        block->stringCallback = [this](const std::wstring& key, const std::wstring& value) { addBinding(key, value); };
        block->process();
    }
}

// The order sets the priority, because addBinding() keeps the first entry: the user's keybinds,
// then the debug file, then the given file. If the user has put an action on F, a later line for F
// in a file does not replace it.
void InputSystem::loadBindings(const std::wstring& file, const std::wstring& stateName) {
    if (stateName == L"Playing" && globals->gameConfig)
        for (const auto& [key, action] : globals->gameConfig->userKeybinds)
            addBinding(key, action);
    readBindingFile(L"Config/debug_keybinds.txt", stateName, true);
    readBindingFile(file, stateName);
    // Raw keyboard and mouse input always reach the window procedure through
    // the platform layer: there is nothing to register.
}

// A second bind() of the same action leaves the first callback and interval in place and still
// returns true. The interval is the least time between repeats while the key is held, in the unit
// of the timer.
bool InputSystem::bind(const std::wstring& action, Callback callback, float interval) {
    const std::wstring key = upper(action);
    actionCallbacks.emplace(key, std::move(callback));
    actionIntervals.emplace(key, interval);
    return true;
}

// Overwrites the entry of each bound combination but removes none. An action without a callback
// gets an empty one, which dispatch() and isAnyComboDown() treat as no binding.
void InputSystem::finalizeBindings() {
    for (const auto& [combo, action] : comboToAction) {
        const Callback* cb = findOrNull(actionCallbacks, action);
        const float* interval = findOrNull(actionIntervals, action);
        comboCallbacks[combo] = cb ? *cb : Callback();
        comboIntervals[combo] = interval ? *interval : 0.0f;
    }
}

// A time of 0 means that no press is being timed, and -1 marks a mouse position not yet recorded.
// keyboardDown is left alone, so a key still held from before gives no new press until it is
// released.
void InputSystem::resetKeyStates() {
    for (int i = 0; i < kKeyCount; ++i) {
        states.state[i] = eKeyUp;
        states.time[i] = 0.0;
        tapped[i] = false;
    }
    for (auto& p : states.mousePositions)
        p = -1;
}

// Only the system's own tables are silenced; override tables still receive keys. The reset drops
// presses in progress, so no release callback follows for them here.
void InputSystem::suspendKeyBindings(bool suspend) {
    resetKeyStates();
    suspended = suspend;
}

// A key that went up since the last update already counts as not down.
bool InputSystem::isDown(int code) const {
    if (code < 0 || code >= kKeyCount)
        return false;
    return states.state[code] == eKeyHeld || states.state[code] == eKeyWentDown;
}

int InputSystem::modifierBits() const {
    return (isDown(16) ? kShiftBit : 0) | (isDown(18) ? kAltBit : 0) | (isDown(17) ? kCtrlBit : 0);
}

// Looks for the exact combination only: with Shift held, a key bound without Shift is not found.
// Keys released since the last update still count, as only the "up" state is skipped.
bool InputSystem::isAnyComboDown(const CallbackTable& table) const {
    const int bits = modifierBits();
    for (int k = 0; k < kKeyCount; ++k) {
        if (states.state[k] == eKeyUp)
            continue;
        const Callback* cb = findOrNull(table, k | bits);
        if (cb && *cb)
            return true;
    }
    return false;
}

// The action must match the spelling in the file or settings, case included. When several keys
// carry it, which one is returned depends on the map's order.
std::wstring InputSystem::getKeybindForAction(const std::wstring& action) const {
    for (const auto& [key, a] : keyToAction)
        if (a == action)
            return key;
    return L"";
}

// Each slot takes four positions, so the right button (slot 1) writes its press to 4 and 5 and its
// release to 6 and 7. The position is the one read by the last updateCursor(), not one from the
// record.
void InputSystem::buttonDown(int code, int slot) {
    states.state[code] = states.state[code] == eKeyWentDown ? eKeyHeld : eKeyWentDown;
    states.mousePositions[slot * 4 + 0] = cursorClient.x;
    states.mousePositions[slot * 4 + 1] = cursorClient.y;
}

// Clearing the time makes dispatch() see an elapsed time of 0 for the release, which passes the
// interval test however long the interval is.
void InputSystem::keyUp(int code) {
    if (states.state[code] == eKeyWentDown)
        tapped[code] = true;
    states.state[code] = eKeyWentUp;
    states.time[code] = 0.0;
}

void InputSystem::buttonUp(int code, int slot) {
    keyUp(code);
    states.mousePositions[slot * 4 + 2] = cursorClient.x;
    states.mousePositions[slot * 4 + 3] = cursorClient.y;
}

LRESULT InputSystem::handleRawInput(UINT message, LPARAM rawInput) {
    if (message != WM_INPUT || rawInput == 0)
        return 0;
    // The parameter carries the address of the record itself, not a handle to be looked up.
    const auto& raw = *reinterpret_cast<const RawInputRecord*>(rawInput);
    if (raw.type == RIM_TYPEKEYBOARD) {
        const int key = raw.vkey;
        if (key < kKeyCount) {
            if (raw.keyFlags & RI_KEY_BREAK) {
                keyboardDown[key] = false;
                keyUp(key);
            } else if (!keyboardDown[key]) {
                keyboardDown[key] = true;
                states.state[key] = eKeyWentDown;
            }
        }
        return -1;
    }
    if (raw.type != RIM_TYPEMOUSE)
        return 0;
    // Each record replaces mouseDelta instead of adding to it, so a listener that needs the whole
    // movement has to use mouseMove. A raw step of 10 becomes 2.0.
    if (raw.mouseFlags == MOUSE_MOVE_RELATIVE && mouseCaptured) {
        mouseDelta[0] = raw.lastX * 0.2f;
        mouseDelta[1] = raw.lastY * 0.2f;
        if (globals->gameConfig && globals->gameConfig->invertMouse)
            mouseDelta[1] = -mouseDelta[1];
        if (mouseMove)
            mouseMove(mouseDelta[0], mouseDelta[1]);
    }
    const uint16_t f = raw.buttonFlags;
    if (f & RI_MOUSE_LEFT_BUTTON_DOWN)
        buttonDown(1, 0);
    else if (f & RI_MOUSE_LEFT_BUTTON_UP)
        buttonUp(1, 0);
    if (f & RI_MOUSE_RIGHT_BUTTON_DOWN)
        buttonDown(2, 1);
    else if (f & RI_MOUSE_RIGHT_BUTTON_UP)
        buttonUp(2, 1);
    if (f & RI_MOUSE_MIDDLE_BUTTON_DOWN)
        buttonDown(4, 2);
    else if (f & RI_MOUSE_MIDDLE_BUTTON_UP)
        buttonUp(4, 2);
    // The wheel has no release, so its two codes are set as held and update() clears them. Several
    // notches in one direction between two updates count as one.
    if (f & RI_MOUSE_WHEEL) {
        if (raw.wheelDelta > 0)
            states.state[3] = eKeyHeld;
        else
            states.state[4] = eKeyHeld;
    }
    return 0;
}

double InputSystem::now() const {
    return globals->timer ? globals->timer->getTime() : 0.0;
}

void InputSystem::centreCursor() {
    if (!host)
        return;
    POINT centre;
    centre.x = static_cast<int>(host->hostClientWidth() / 2);
    centre.y = static_cast<int>(host->hostClientHeight() / 2);
    host->setCursorScreenPosition(host->clientToScreen(centre));
}

// The position is read before the cursor is put back in the centre; the other way round, it would
// always read as the centre while captured.
void InputSystem::updateCursor() {
    if (!host)
        return;
    cursorScreen = host->cursorScreenPosition();
    cursorClient = host->screenToClient(cursorScreen);
    if (mouseCaptured)
        centreCursor();
}

// Hiding works on a counter, so the early return keeps one hide to one show in releaseMouse(). The
// movement is cleared even when the mouse is already captured.
void InputSystem::captureMouse() {
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    if (mouseCaptured)
        return;
    mouseCaptured = true;
    if (host)
        host->showCursor(false);
    centreCursor();
}

void InputSystem::releaseMouse() {
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    if (!mouseCaptured)
        return;
    mouseCaptured = false;
    if (host)
        host->showCursor(true);
}

// Calls the callback for the key with its current modifiers or, failing that, for the key alone.
// True means that the table binds the exact combination, even if its interval held the call back;
// update() then keeps the key from the system's own tables.
bool InputSystem::dispatch(int key, const CallbackTable& callbacks, const IntervalTable& intervals, bool pressed) {
    // A table with nothing for a held key leaves its press time alone: the
    // time belongs to the table that does bind it (a widget's tables under
    // the mouse must not restart the state's repeat intervals). A release
    // ends the press whichever table sees it.
    const int combo = key | modifierBits();
    const Callback* anyCombo = findOrNull(callbacks, combo);
    const Callback* anyPlain = findOrNull(callbacks, key);
    if (!(anyCombo && *anyCombo) && !(anyPlain && *anyPlain)) {
        if (!pressed)
            states.time[key] = 0.0;
        return false;
    }
    const double t = now();
    double& keyTime = states.time[key];
    if (keyTime <= 0.0)
        keyTime = t;
    // With an interval of 0.5, a press first seen at 10.0 fires at once because elapsed is 0, is
    // held back at 10.3 and fires again at 10.5. With kOncePerPress only the first call and the
    // release come through.
    const double elapsed = t - keyTime;

    const Callback* found = findOrNull(callbacks, combo);
    const Callback* comboCallback = found && *found ? found : nullptr;
    const float* comboInterval = findOrNull(intervals, combo);
    const double interval = comboInterval ? *comboInterval : 0.0;

    auto fire = [&] {
        // Copies: a callback may rebuild the very tables it came from.
        if (comboCallback) {
            Callback cb = *comboCallback;
            cb(pressed);
            return;
        }
        // Lets a key bound without modifiers still answer while Shift, Alt or Ctrl is held for
        // something else.
        const Callback* plain = findOrNull(callbacks, key);
        if (!plain || !*plain)
            return;
        const float* plainInterval = findOrNull(intervals, key);
        if (elapsed >= (plainInterval ? *plainInterval : 0.0f) || elapsed == 0.0) {
            Callback cb = *plain;
            cb(pressed);
        }
    };

    const bool hadCombo = comboCallback != nullptr;
    if (elapsed >= interval || elapsed == 0.0) {
        // Stored before the callback runs, because the callback may reset the key states and a
        // later store would undo that.
        keyTime = pressed ? t : 0.0;
        fire();
    } else if (!pressed) {
        keyTime = 0.0;
        fire();
    }
    return hadCombo;
}

void InputSystem::update() {
    // From here until the count drops again, destroy() parks this system, so a callback may ask
    // for its deletion and the loops below can still finish.
    ++updateDepth;
    for (int key = 0; key < kKeyCount; ++key) {
        const int s = states.state[key];
        if (s == eKeyUp)
            continue;
        const bool pressed = s == eKeyHeld || s == eKeyWentDown;
        // The press is given here and the release by the normal path below. If the key went down
        // again after the tap, its state is "went down": one press is given, no release follows
        // and the key goes on as held.
        if (tapped[key]) {
            // A slow frame must not lose a quick tap (a typed key, a click).
            tapped[key] = false;
            if (!(overrideCallbacks && overrideIntervals &&
                  dispatch(key, *overrideCallbacks, *overrideIntervals, true)) &&
                !suspended)
                dispatch(key, comboCallbacks, comboIntervals, true);
            if (states.state[key] != eKeyWentUp)
                continue;  // a callback reset the states
        }
        if (overrideCallbacks && overrideIntervals && dispatch(key, *overrideCallbacks, *overrideIntervals, pressed))
            continue;
        if (!suspended)
            dispatch(key, comboCallbacks, comboIntervals, pressed);
    }
    // Without this a turn of the wheel would repeat on every update. The middle button shares code
    // 4, so its press also lasts a single update.
    for (int wheel : {3, 4}) {
        states.state[wheel] = eKeyUp;
        states.time[wheel] = 0.0;
    }
    // Done after all keys are dispatched, so each press or release is seen as new by exactly one
    // update and modifiers keep their state throughout the loop above, unless a callback resets
    // them.
    for (int key = 0; key < kKeyCount; ++key) {
        if (states.state[key] == eKeyWentUp)
            states.state[key] = eKeyUp;
        else if (states.state[key] == eKeyWentDown)
            states.state[key] = eKeyHeld;
    }
    --updateDepth;
}
