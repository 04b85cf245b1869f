#include "world/saves/SaveFileGuard.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/StringUtils.h"

#include <string>
#include <system_error>

std::filesystem::path SaveFileGuard::keepAside(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    for (int i = 0; i < kMaxBackups; ++i) {
        fs::path backup = file;
        backup += i == 0 ? std::string(".bad") : ".bad" + std::to_string(i);
        std::error_code error;
        if (fs::exists(backup, error) || error)
            continue;
        // Copy, not rename: the original stays where the host expects it.
        if (fs::copy_file(file, backup, fs::copy_options::none, error) && !error)
            return backup;
        break;
    }
    std::lock_guard guard(lock);
    protectedFiles.insert(file);
    return {};
}

bool SaveFileGuard::mayOverwrite(const std::filesystem::path& file) {
    std::lock_guard guard(lock);
    return protectedFiles.count(file) == 0;
}

void SaveFileGuard::tellKeptAside(const wchar_t* kind, const std::filesystem::path& file,
                                  const std::filesystem::path& backup, const wchar_t* instead) {
    std::wstring text =
        std::wstring(L"The ") + kind + L" file " + toWide(file.generic_string()) + L" could not be read";
    text += backup.empty() ? L" and could not be kept aside (it will not be overwritten); "
                           : L"; it is kept as " + toWide(backup.generic_string()) + L", ";
    text += instead;
    text += L".";
    DebugOutput::getInstance()->printChannelPriority(eDebugChannelSystem, ePriorityWarning, L"%s\n", text.c_str());
    EngineGlobals::getInstance()->notices.post(text);
}
