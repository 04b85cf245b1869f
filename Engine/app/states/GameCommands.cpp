/*
 * Turns a typed or relayed line into a command or a chat message. execute shortens the line,
 * splits it into words, sends it to chat when the first word has no slash, and otherwise passes it
 * through the operator check to run, which finds the name in kCommands and calls its handler with
 * a Call. Handlers act on the config and the host and leave their answer in the reply, which
 * starts as the unknown-command text. Slash commands need both host and config to be set; the help
 * texts come from the file the constructor loads.
 */
#include "app/states/GameCommands.h"
#include "app/states/ICommandHost.h"
#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/GameConfig.h"
#include "core/StringUtils.h"
#include "core/WideFormat.h"
#include "network/client/Vessan.h"
#include "network/common/GenericPacket.h"
#include <algorithm>
#include <cwchar>

namespace {

// One place more than the longest reply, as a null-terminated buffer needs.
constexpr size_t kFormatBuffer = GameCommands::kReplyChars + 1;

std::wstring cut(std::wstring text) {
    if (text.size() > GameCommands::kReplyChars)
        text.resize(GameCommands::kReplyChars);
    return text;
}

// Reads the leading number and ignores what follows, so "1.5x" gives 1.5; text without a leading
// number gives 0.
double toNumber(const std::wstring& text) {
    return std::wcstod(text.c_str(), nullptr);
}

// wcstol stops at the limits of long, and the clamp then brings the value into int range where
// long has 64 bits.
int toInt(const std::wstring& text) {
    long v = std::wcstol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, -2147483647L - 1, 2147483647L));
}

// A tab is not a separator and stays part of its word.
bool isSeparator(wchar_t c) {
    return c == L' ' || c == L'\n';
}

// The commands only operators may type.
bool needsOperator(const std::wstring& command) {
    // Compared exactly, so the caller must pass the name in lower case. A new operator command
    // needs an entry here as well as in kCommands.
    static const wchar_t* const gated[] = {
        L"/time", L"/gamemode", L"/devmode", L"/timescale", L"/forcematchrestart", L"/forcematchreset", L"/kick",
        L"/op",   L"/deop",     L"/ban",     L"/unban",     L"/announce",          L"/takedamage",      L"/killme",
        L"/spawn"};
    return std::any_of(std::begin(gated), std::end(gated), [&](const wchar_t* g) { return command == g; });
}

}  // namespace

// An empty name or a failed load leaves the help list empty, but the commands still run, since
// kCommands does not depend on it.
GameCommands::GameCommands(const std::wstring& helpFile) {
    if (helpFile.empty())
        return;
    DataFile file;
    if (!file.load(helpFile) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse %s\n", helpFile.c_str());
        return;
    }
    // Set before process runs, so the strings it reports land in the help map.
    file.root->stringCallback = [this](const std::wstring& key, const std::wstring& value) { onCommand(key, value); };
    file.root->process();
}

void GameCommands::onCommand(const std::wstring& name, const std::wstring& text) {
    // A repeated name keeps its last text.
    help[name] = text;
}

// Splits at spaces and line feeds, but keeps quoted text together: /announce "hello world" now
// gives "/announce", "hello world" and "now", without the quotes.
std::vector<std::wstring> GameCommands::splitLine(const std::wstring& line) {
    std::vector<std::wstring> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isSeparator(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        size_t end = pos;
        while (end < line.size() && !isSeparator(line[end]))
            ++end;
        std::wstring word = line.substr(pos, end - pos);
        if (word.find(L'"') == std::wstring::npos) {
            words.push_back(std::move(word));
            pos = end;
            continue;
        }
        // A word ending in a quote is taken as it stands, so "bob" needs no search for a closing
        // quote.
        if (word.back() != L'"') {
            // The quoted text runs to the next quote, or to a line feed.
            size_t close = end;
            while (close < line.size() && line[close] != L'"' && line[close] != L'\n')
                ++close;
            // The closing quote is taken in, so the next round does not start on it. A line feed
            // is left out and skipped later as a separator, and an unclosed quote runs to the end
            // of the line.
            const size_t stop = close < line.size() && line[close] == L'"' ? close + 1 : close;
            word = line.substr(pos, stop - pos);
            end = stop;
        }
        // Quotes go wherever they stand in the word, and the trim drops spaces just inside them:
        // "bob " becomes bob.
        word.erase(std::remove(word.begin(), word.end(), L'"'), word.end());
        trim(word);
        words.push_back(std::move(word));
        pos = end;
    }
    return words;
}

void GameCommands::execute(std::wstring& reply, const std::wstring& lineIn, bool typedLocally) {
    // Set first, so an empty line, a missing host or config, or a name run does not find all
    // answer with this text.
    reply = L" ** Unknown Command";
    // Shortened before splitting, so the chat and forwarded text obey the same limit as the words.
    const std::wstring line = lineIn.size() > kLineChars ? lineIn.substr(0, kLineChars) : lineIn;
    std::vector<std::wstring> words = splitLine(line);
    if (words.empty())
        return;
    // Only the command word is lowered; arguments such as player and sound names keep their case.
    words[0] = toLowerCopy(words[0]);
    // A slash anywhere in the first word makes the line a command. Chat gets the line with its
    // case and quotes intact, and the empty reply keeps the unknown-command text from showing.
    if (words[0].find(L'/') == std::wstring::npos) {
        reply.clear();
        if (host) {
            host->sendChat(line);
            host->pushChatLine(L"<" + host->ownPlayerName() + L"> " + line);
        }
        return;
    }
    // The handlers use both without checking, so this test must come before run.
    if (!host || !config)
        return;
    // Only typed lines are checked here; a relayed one has to pass mayRunRelayedCommand before
    // executeRelayed calls this.
    if (typedLocally && needsOperator(words[0]) && !host->isOperator()) {
        reply = L"You do not have ops on this server.";
        return;
    }
    run(reply, line, words, typedLocally);
    // Done after the handler, because many replies repeat the typed argument and grow with it.
    reply = cut(reply);
}

// The result tells whether the packet was admitted, not whether its command was known, and the
// reply is dropped. Passing false for typedLocally keeps setTime and announce from forwarding the
// line again.
bool GameCommands::executeRelayed(const Pallidor::Common::GenericPacket& packet) {
    if (!Pallidor::Client::Vessan::mayRunRelayedCommand(packet))
        return false;
    std::wstring reply;
    execute(reply, packet.text, false);
    return true;
}

namespace {

// One command being run: what was typed, and where its answer goes.
struct Call {
    ICommandHost& host;
    // A reference to the pointer itself, so resetUserConfig can replace the one GameCommands
    // keeps.
    GameConfig*& config;
    const std::map<std::wstring, std::wstring>& help;
    // The line before lowering and splitting, which is what gets forwarded.
    const std::wstring& line;
    const std::vector<std::wstring>& words;
    bool typedLocally;
    std::wstring& reply;

    // execute has returned on an empty list, so there is a first word.
    const std::wstring& command() const { return words[0]; }
    bool hasArg() const { return words.size() > 1; }
    const std::wstring& arg() const {
        // Static, so the returned reference stays valid when there is no argument.
        static const std::wstring none;
        return hasArg() ? words[1] : none;
    }
    GameConfig& cfg() const { return *config; }
};

// "/volume", "/ambientvolume" and "/gammacorrection".
void setLevel(Call& c) {
    const std::wstring& command = c.command();
    // The value and the label are chosen by the same tests, with gamma as the last case of both; a
    // further level command must be added to each.
    float* value = command == L"/volume"          ? &c.cfg().soundVolume
                   : command == L"/ambientvolume" ? &c.cfg().ambientSoundVolume
                                                  : &c.cfg().gammaCorrection;
    const wchar_t* label = command == L"/volume"          ? L"Volume"
                           : command == L"/ambientvolume" ? L"Ambient Volume"
                                                          : L"Gamma Correction";
    if (!c.hasArg()) {
        // Nothing to set: the current value, as "/fov" answers.
        c.reply = formatWide(kFormatBuffer, L"Current %s is: %.2f", label, double(*value));
        return;
    }
    *value = static_cast<float>(toNumber(c.arg()));
    // The volumes are passed to the host at once, while gamma is only stored in the config here.
    if (command != L"/gammacorrection")
        c.host.setSoundVolume(*value, command == L"/ambientvolume");
    c.reply = std::wstring(L" ** ") + label + L" set to " + c.arg();
}

void setObjectDistance(Call& c) {
    if (!c.hasArg()) {
        c.reply = formatWide(kFormatBuffer, L"Current Object Distance: %d\n", c.cfg().objectDistance);
    } else if (isNumber(c.arg())) {
        // Out-of-range numbers are accepted and pulled in: 50 is stored as 30, and 1 as 3.
        c.cfg().objectDistance = std::clamp(toInt(c.arg()), 3, 30);
        c.reply = L" ** Object Distance Set.";
    } else {
        c.reply = L" ** Invalid parameters, must specify max distance in cells.\n";
    }
}

void setViewDistance(Call& c) {
    if (!c.hasArg()) {
        c.reply = formatWide(kFormatBuffer, L"Current View Distance: %d\n", c.cfg().viewDistance);
        return;
    }
    const std::wstring name = toLowerCopy(c.arg());
    // Zero marks an unrecognised argument; it cannot clash with a real choice, as the smallest is
    // 3.
    int cells = 0;
    if (name == L"tiny")
        cells = 3;
    else if (name == L"small")
        cells = 5;
    else if (name == L"normal")
        cells = 7;
    else if (name == L"far")
        cells = 9;
    else if (isNumber(c.arg()))
        cells = std::clamp(toInt(c.arg()), 3, 25);
    if (cells == 0) {
        c.reply = L" ** Invalid parameters, must specify Tiny, Small, Normal, Far\n";
        return;
    }
    // Stored before setFov is called, so the new distance is in place when the host recomputes the
    // view.
    c.cfg().viewDistance = cells;
    c.host.setFov(c.cfg().fov);  // the far plane follows the distance
    c.reply = L" ** View Distance Set.";
}

void showHelp(Call& c) {
    // The map is sorted, so the list appears in name order.
    for (const auto& [name, text] : c.help)
        c.host.addHelpLine(formatWide(kFormatBuffer, L"%s   -   %s", name.c_str(), text.c_str()));
    c.reply = L" ** Help list displayed.";
}

void setSound(Call& c) {
    c.cfg().disableSound = true;
    if (!c.hasArg()) {
        c.reply = L" ** Not enough parameters, requires <enable | disable>";
    } else if (c.arg() == L"enable") {
        c.cfg().disableSound = false;
        c.reply = L" ** Sound Enabled. You must restart to see results.";
    } else if (c.arg() == L"disable") {
        c.reply = L" ** Sound Disabled. You must restart to see results.";
    }
}

void resetUserConfig(Call& c) {
    // A null result keeps the current config; otherwise later commands work on the new one.
    if (GameConfig* fresh = c.host.resetUserConfig())
        c.config = fresh;
    c.reply = L" ** User Config file has been reset (erased).  You must restart the game to see the full effects.";
}

void setTime(Call& c) {
    if (!c.hasArg()) {
        c.reply = formatWide(kFormatBuffer, L"Current time is: %.2f", c.host.getClockTime());
        return;
    }
    c.host.setClockTime(toNumber(c.arg()));
    // Only a typed line goes out; a relayed one just sets the clock here, which stops it from
    // being sent round again.
    if (c.typedLocally)
        c.host.forwardCommand(c.line);
    c.reply = L" ** Time set to " + c.arg();
}

void setGameMode(Call& c) {
    if (!c.hasArg()) {
        c.reply = L"Invalid Parameters, requires 0 (Creative) or 1 (Survival)";
        return;
    }
    // Stored before the HUD is updated, and clamped: 5 selects Survival. The reply repeats the
    // typed text, not the clamped value.
    c.cfg().gameMode = std::clamp(toInt(c.arg()), 0, 1);
    c.host.applyGameModeHUD();
    c.reply = L" ** Game Mode set to " + c.arg();
}

void setDevMode(Call& c) {
    if (!c.hasArg()) {
        c.reply = L"Invalid Parameters.";
        return;
    }
    // Numbers from 1 up turn the mode on, zero and negatives turn it off.
    c.cfg().devMode = std::clamp(toInt(c.arg()), 0, 1) != 0;
    c.reply = L" ** Dev Mode set to " + c.arg();
}

void setTimeScale(Call& c) {
    if (!c.hasArg()) {
        c.reply = formatWide(kFormatBuffer, L"Current time scale is: %.2f", c.host.getTimeRate());
        return;
    }
    c.host.setTimeRate(toNumber(c.arg()));
    c.reply = L" ** Time Scale set to " + c.arg();
}

void quit(Call& c) {
    c.host.requestQuit();
    // Without this the unknown-command text would remain as the answer.
    c.reply.clear();
}

// "/forcematchrestart" and "/forcematchreset": the server decides.
void forceMatch(Call& c) {
    c.host.forwardCommand(c.line);
    c.reply = c.command() == L"/forcematchrestart" ? L"Restart Match Requested..." : L"Reset Match Requested...";
}

// Needs words[1], which requestForPlayer checks before calling. The words are joined by single
// spaces, so quotes and repeated spaces between words are gone from the shown text, while the
// forwarded line still has them.
void announce(Call& c) {
    std::wstring text = c.words[1];
    for (size_t i = 2; i < c.words.size(); ++i)
        text += L" " + c.words[i];
    if (c.typedLocally)
        c.host.forwardCommand(c.line);
    c.host.showCenterMessage(text);
    c.host.pushChatLine(text);
    c.reply = L"*** Announced.";
}

// "/kick", "/op", "/deop", "/ban", "/unban" and "/announce": each needs a name.
void requestForPlayer(Call& c) {
    const std::wstring& command = c.command();
    if (!c.hasArg()) {
        c.reply = L"** Not enough parameters, player name required.";
        return;
    }
    // Branches off before the forward below, because announce forwards only typed lines and also
    // shows the text on this machine.
    if (command == L"/announce") {
        announce(c);
        return;
    }
    // Nothing else is changed here, so the reply speaks only of a request.
    c.host.forwardCommand(c.line);
    const wchar_t* what = command == L"/kick"   ? L"player kick"
                          : command == L"/op"   ? L"ops"
                          : command == L"/deop" ? L"deop"
                          : command == L"/ban"  ? L"ban"
                                                : L"unban";
    c.reply = std::wstring(L"Requested ") + what + L" for " + c.arg() + L".";
}

void showAddress(Call& c) {
    if (c.host.hostsForOthers())
        c.reply = L"You are not hosting a server; or connected to one.";
}

void setFov(Call& c) {
    if (!c.hasArg()) {
        c.reply = formatWide(kFormatBuffer, L"Current FOV is: %.2f", double(c.cfg().fov));
        return;
    }
    c.cfg().fov = static_cast<float>(toNumber(c.arg()));
    c.host.setFov(c.cfg().fov);
    c.reply = L" ** FOV set to " + c.arg();
}

void playSound(Call& c) {
    if (!c.hasArg()) {
        c.reply = L" ** Parameters required: /playsound <soundname> <volume 0.0 to 1.0>";
        return;
    }
    // A missing volume means full volume, and 1.5 is lowered to 1.0.
    const float volume = c.words.size() > 2 ? std::clamp(static_cast<float>(toNumber(c.words[2])), 0.0f, 1.0f) : 1.0f;
    switch (c.host.playSoundByName(c.arg(), volume)) {
        case ICommandHost::SoundKind::Positional:
            c.reply = L" ** Playing 3D Sound: " + c.arg();
            break;
        case ICommandHost::SoundKind::Stereo:
            c.reply = L" ** Playing Ambient Sound: " + c.arg();
            break;
        case ICommandHost::SoundKind::None:
            c.reply = L" ** Cannont find sound " + c.arg();
            break;
    }
}

void takeDamage(Call& c) {
    if (!c.hasArg()) {
        c.reply = L" ** Not enough parameters, provide damage amount.";
        return;
    }
    // The amount is negated: "/takedamage 25" sends -25, the same sign killMe uses.
    c.host.sendSelfDamage(-toNumber(c.arg()));
    c.reply = L" ** Damage dealt!  Ouch!";
}

void killMe(Call& c) {
    c.host.sendSelfDamage(-10000.0);
    c.reply = L" ** SPLAT!";
}

void spawn(Call& c) {
    if (!c.hasArg()) {
        c.reply = L" ** Not enough parameters, provide an object name.";
        return;
    }
    c.reply = c.host.spawnObject(c.arg()) ? L" ** Spawned " + c.arg() : L" ** Cannot find object " + c.arg();
}

// Handlers are plain functions without state of their own; what they need comes through the Call.
struct Command {
    const wchar_t* name;
    void (*run)(Call&);
};

// Names must be in lower case with their slash, since they are compared with the lowered first
// word. Commands that share a handler are told apart inside it by c.command().
const Command kCommands[] = {
    {L"/volume", setLevel},
    {L"/ambientvolume", setLevel},
    {L"/gammacorrection", setLevel},
    {L"/objectdistance", setObjectDistance},
    {L"/viewdistance", setViewDistance},
    {L"/help", showHelp},
    {L"/sound", setSound},
    {L"/resetuserconfig", resetUserConfig},
    {L"/time", setTime},
    {L"/gamemode", setGameMode},
    {L"/devmode", setDevMode},
    {L"/timescale", setTimeScale},
    {L"/quit", quit},
    {L"/forcematchrestart", forceMatch},
    {L"/forcematchreset", forceMatch},
    {L"/kick", requestForPlayer},
    {L"/op", requestForPlayer},
    {L"/deop", requestForPlayer},
    {L"/ban", requestForPlayer},
    {L"/unban", requestForPlayer},
    {L"/announce", requestForPlayer},
    {L"/ip", showAddress},
    {L"/fov", setFov},
    {L"/playsound", playSound},
    {L"/takedamage", takeDamage},
    {L"/killme", killMe},
    {L"/spawn", spawn},
};

}  // namespace

// When no name matches, the reply is left untouched and execute's default answer stands.
void GameCommands::run(std::wstring& reply, const std::wstring& line, const std::vector<std::wstring>& words,
                       bool typedLocally) {
    for (const Command& command : kCommands) {
        if (words[0] == command.name) {
            Call call{*host, config, help, line, words, typedLocally, reply};
            command.run(call);
            return;
        }
    }
}
