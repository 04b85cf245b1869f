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

constexpr size_t kFormatBuffer = GameCommands::kReplyChars + 1;

std::wstring cut(std::wstring text) {
    if (text.size() > GameCommands::kReplyChars)
        text.resize(GameCommands::kReplyChars);
    return text;
}

double toNumber(const std::wstring& text) {
    return std::wcstod(text.c_str(), nullptr);
}

int toInt(const std::wstring& text) {
    long v = std::wcstol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, -2147483647L - 1, 2147483647L));
}

bool isSeparator(wchar_t c) {
    return c == L' ' || c == L'\n';
}

// The commands only operators may type.
bool needsOperator(const std::wstring& command) {
    static const wchar_t* const gated[] = {
        L"/time", L"/gamemode", L"/devmode", L"/timescale", L"/forcematchrestart", L"/forcematchreset", L"/kick",
        L"/op",   L"/deop",     L"/ban",     L"/unban",     L"/announce",          L"/takedamage",      L"/killme",
        L"/spawn"};
    return std::any_of(std::begin(gated), std::end(gated), [&](const wchar_t* g) { return command == g; });
}

}  // namespace

GameCommands::GameCommands(const std::wstring& helpFile) {
    if (helpFile.empty())
        return;
    DataFile file;
    if (!file.load(helpFile) || !file.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse %s\n", helpFile.c_str());
        return;
    }
    file.root->stringCallback = [this](const std::wstring& key, const std::wstring& value) { onCommand(key, value); };
    file.root->process();
}

void GameCommands::onCommand(const std::wstring& name, const std::wstring& text) {
    help[name] = text;
}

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
        if (word.back() != L'"') {
            // The quoted text runs to the next quote, or to a line feed.
            size_t close = end;
            while (close < line.size() && line[close] != L'"' && line[close] != L'\n')
                ++close;
            const size_t stop = close < line.size() && line[close] == L'"' ? close + 1 : close;
            word = line.substr(pos, stop - pos);
            end = stop;
        }
        word.erase(std::remove(word.begin(), word.end(), L'"'), word.end());
        trim(word);
        words.push_back(std::move(word));
        pos = end;
    }
    return words;
}

void GameCommands::execute(std::wstring& reply, const std::wstring& lineIn, bool typedLocally) {
    reply = L" ** Unknown Command";
    const std::wstring line = lineIn.size() > kLineChars ? lineIn.substr(0, kLineChars) : lineIn;
    std::vector<std::wstring> words = splitLine(line);
    if (words.empty())
        return;
    words[0] = toLowerCopy(words[0]);
    if (words[0].find(L'/') == std::wstring::npos) {
        reply.clear();
        if (host) {
            host->sendChat(line);
            host->pushChatLine(L"<" + host->ownPlayerName() + L"> " + line);
        }
        return;
    }
    if (!host || !config)
        return;
    if (typedLocally && needsOperator(words[0]) && !host->isOperator()) {
        reply = L"You do not have ops on this server.";
        return;
    }
    run(reply, line, words, typedLocally);
    reply = cut(reply);
}

bool GameCommands::executeRelayed(const Pallidor::Common::GenericPacket& packet) {
    if (!Pallidor::Client::Vessan::mayRunRelayedCommand(packet))
        return false;
    std::wstring reply;
    execute(reply, packet.text, false);
    return true;
}

void GameCommands::run(std::wstring& reply, const std::wstring& line, const std::vector<std::wstring>& words,
                       bool typedLocally) {
    const std::wstring& command = words[0];
    const bool hasArg = words.size() > 1;
    const std::wstring arg = hasArg ? words[1] : std::wstring();
    GameConfig& cfg = *config;

    if (command == L"/volume" || command == L"/ambientvolume" || command == L"/gammacorrection") {
        float* value = command == L"/volume"          ? &cfg.soundVolume
                       : command == L"/ambientvolume" ? &cfg.ambientSoundVolume
                                                      : &cfg.gammaCorrection;
        const wchar_t* label = command == L"/volume"          ? L"Volume"
                               : command == L"/ambientvolume" ? L"Ambient Volume"
                                                              : L"Gamma Correction";
        if (!hasArg) {
            // Nothing to set: the current value, as "/fov" answers.
            reply = formatWide(kFormatBuffer, L"Current %s is: %.2f", label, double(*value));
            return;
        }
        *value = static_cast<float>(toNumber(arg));
        if (command != L"/gammacorrection")
            host->setSoundVolume(*value, command == L"/ambientvolume");
        reply = std::wstring(L" ** ") + label + L" set to " + arg;
    } else if (command == L"/objectdistance") {
        if (!hasArg) {
            reply = formatWide(kFormatBuffer, L"Current Object Distance: %d\n", cfg.objectDistance);
        } else if (isNumber(arg)) {
            cfg.objectDistance = std::clamp(toInt(arg), 3, 30);
            reply = L" ** Object Distance Set.";
        } else {
            reply = L" ** Invalid parameters, must specify max distance in cells.\n";
        }
    } else if (command == L"/viewdistance") {
        if (!hasArg) {
            reply = formatWide(kFormatBuffer, L"Current View Distance: %d\n", cfg.viewDistance);
            return;
        }
        const std::wstring name = toLowerCopy(arg);
        int cells = 0;
        if (name == L"tiny")
            cells = 3;
        else if (name == L"small")
            cells = 5;
        else if (name == L"normal")
            cells = 7;
        else if (name == L"far")
            cells = 9;
        else if (isNumber(arg))
            cells = std::clamp(toInt(arg), 3, 25);
        if (cells == 0) {
            reply = L" ** Invalid parameters, must specify Tiny, Small, Normal, Far\n";
            return;
        }
        cfg.viewDistance = cells;
        host->setFov(cfg.fov);  // the far plane follows the distance
        reply = L" ** View Distance Set.";
    } else if (command == L"/help") {
        for (const auto& [name, text] : help)
            host->addHelpLine(formatWide(kFormatBuffer, L"%s   -   %s", name.c_str(), text.c_str()));
        reply = L" ** Help list displayed.";
    } else if (command == L"/sound") {
        cfg.disableSound = true;
        if (!hasArg) {
            reply = L" ** Not enough parameters, requires <enable | disable>";
        } else if (arg == L"enable") {
            cfg.disableSound = false;
            reply = L" ** Sound Enabled. You must restart to see results.";
        } else if (arg == L"disable") {
            reply = L" ** Sound Disabled. You must restart to see results.";
        }
    } else if (command == L"/resetuserconfig") {
        if (GameConfig* fresh = host->resetUserConfig())
            config = fresh;
        reply = L" ** User Config file has been reset (erased).  You must restart the game to see the full effects.";
    } else if (command == L"/time") {
        if (!hasArg) {
            reply = formatWide(kFormatBuffer, L"Current time is: %.2f", host->getClockTime());
            return;
        }
        host->setClockTime(toNumber(arg));
        if (typedLocally)
            host->forwardCommand(line);
        reply = L" ** Time set to " + arg;
    } else if (command == L"/gamemode") {
        if (!hasArg) {
            reply = L"Invalid Parameters, requires 0 (Creative) or 1 (Survival)";
            return;
        }
        cfg.gameMode = std::clamp(toInt(arg), 0, 1);
        host->applyGameModeHUD();
        reply = L" ** Game Mode set to " + arg;
    } else if (command == L"/devmode") {
        if (!hasArg) {
            reply = L"Invalid Parameters.";
            return;
        }
        cfg.devMode = std::clamp(toInt(arg), 0, 1) != 0;
        reply = L" ** Dev Mode set to " + arg;
    } else if (command == L"/timescale") {
        if (!hasArg) {
            reply = formatWide(kFormatBuffer, L"Current time scale is: %.2f", host->getTimeRate());
            return;
        }
        host->setTimeRate(toNumber(arg));
        reply = L" ** Time Scale set to " + arg;
    } else if (command == L"/quit") {
        host->requestQuit();
        reply.clear();
    } else if (command == L"/forcematchrestart" || command == L"/forcematchreset") {
        host->forwardCommand(line);
        reply = command == L"/forcematchrestart" ? L"Restart Match Requested..." : L"Reset Match Requested...";
    } else if (command == L"/kick" || command == L"/op" || command == L"/deop" || command == L"/ban" ||
               command == L"/unban" || command == L"/announce") {
        if (!hasArg) {
            reply = L"** Not enough parameters, player name required.";
            return;
        }
        if (command == L"/announce") {
            std::wstring text = words[1];
            for (size_t i = 2; i < words.size(); ++i)
                text += L" " + words[i];
            if (typedLocally)
                host->forwardCommand(line);
            host->showCenterMessage(text);
            host->pushChatLine(text);
            reply = L"*** Announced.";
            return;
        }
        host->forwardCommand(line);
        const wchar_t* what = command == L"/kick"   ? L"player kick"
                              : command == L"/op"   ? L"ops"
                              : command == L"/deop" ? L"deop"
                              : command == L"/ban"  ? L"ban"
                                                    : L"unban";
        reply = std::wstring(L"Requested ") + what + L" for " + arg + L".";
    } else if (command == L"/ip") {
        if (host->hostsForOthers())
            reply = L"You are not hosting a server; or connected to one.";
    } else if (command == L"/fov") {
        if (!hasArg) {
            reply = formatWide(kFormatBuffer, L"Current FOV is: %.2f", double(cfg.fov));
            return;
        }
        cfg.fov = static_cast<float>(toNumber(arg));
        host->setFov(cfg.fov);
        reply = L" ** FOV set to " + arg;
    } else if (command == L"/playsound") {
        if (!hasArg) {
            reply = L" ** Parameters required: /playsound <soundname> <volume 0.0 to 1.0>";
            return;
        }
        const float volume = words.size() > 2 ? std::clamp(static_cast<float>(toNumber(words[2])), 0.0f, 1.0f) : 1.0f;
        switch (host->playSoundByName(arg, volume)) {
            case ICommandHost::SoundKind::Positional:
                reply = L" ** Playing 3D Sound: " + arg;
                break;
            case ICommandHost::SoundKind::Stereo:
                reply = L" ** Playing Ambient Sound: " + arg;
                break;
            case ICommandHost::SoundKind::None:
                reply = L" ** Cannont find sound " + arg;
                break;
        }
    } else if (command == L"/takedamage") {
        if (!hasArg) {
            reply = L" ** Not enough parameters, provide damage amount.";
            return;
        }
        host->sendSelfDamage(-toNumber(arg));
        reply = L" ** Damage dealt!  Ouch!";
    } else if (command == L"/killme") {
        host->sendSelfDamage(-10000.0);
        reply = L" ** SPLAT!";
    } else if (command == L"/spawn") {
        if (!hasArg) {
            reply = L" ** Not enough parameters, provide an object name.";
            return;
        }
        reply = host->spawnObject(arg) ? L" ** Spawned " + arg : L" ** Cannot find object " + arg;
    }
}
