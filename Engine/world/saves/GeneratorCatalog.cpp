#include "world/saves/GeneratorCatalog.h"
#include "core/DataBlock.h"
#include "core/DataFile.h"
#include "core/FileSystem.h"
#include "core/NumberConversion.h"
#include "core/StringUtils.h"
#include <filesystem>

std::vector<std::wstring> GeneratorCatalog::definedGenerators(const std::wstring& generationFolder, int wanted) {
    std::vector<std::wstring> names;
    const auto resolved = FileSystem::resolveNoCase(toNarrow(generationFolder));
    std::error_code ec;
    if (!resolved || !std::filesystem::is_directory(*resolved, ec))
        return names;
    for (const auto& entry : FileSystem::listDirectory(*resolved)) {
        if (!std::filesystem::is_regular_file(entry, ec))
            continue;
        DataFile file;
        if (!file.load(toWide(entry.string())) || !file.root)
            return names;
        int fileVersion = 0;
        file.root->numberCallback = [&fileVersion](const std::wstring& key, double value) {
            if (key == L"version")
                fileVersion = truncToInt32(value);
        };
        file.root->process();
        if (fileVersion != wanted)
            continue;
        if (DataBlock* block = file.root->findChild(L"Generators"))
            for (const auto& child : block->children)
                names.push_back(child->name);
        return names;
    }
    return names;
}
