#include "environment/BillboardSystem.h"

#include <cmath>

#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/KeyTable.h"

void BillboardSystem::load(const std::wstring& path) {
    std::wstring file = path;
    if (file.empty())
        file = globals->gameConfig ? globals->gameConfig->getAssetPath(L"Data/billboard.txt") : L"Data/billboard.txt";
    DataFile data;
    if (!data.load(file) || !data.root) {
        DebugOutput::getInstance()->printChannelPriority(eDebugChannelParsing, ePrioritySevere,
                                                         L"Failed to successfully parse billboard.txt!");
        return;
    }
    // The file's top level is its one outer block.
    DataBlock& top = *data.root;
    top.numberCallback = [this](const std::wstring& key, double value) {
        if (key == L"spriteSheetSize" && std::isfinite(value) && value > 0.0)
            spriteSheetSize = float(value);
    };
    top.process();
    for (auto& block : top.children) {
        auto kind = std::make_unique<Billboard>();
        Billboard* k = kind.get();
        block->numberCallback = [k](const std::wstring& key, double value) {
            if (!std::isfinite(value))
                return;
            static const KeyRow<Billboard, float> layout[] = {
                {L"crossSpacing", &Billboard::crossSpacing},
                {L"topLeftX", &Billboard::topLeftX},
                {L"topLeftY", &Billboard::topLeftY},
                {L"size", &Billboard::size},
            };
            if (!assignByKey(*k, layout, key, value) && key == L"crossSections")
                k->crossSections = int32_t(std::fmax(-1e6, std::fmin(1e6, value)));
        };
        block->process();
        byName.emplace(block->name, k);  // the first of a name wins
        kinds.push_back(std::move(kind));
    }
}

std::unique_ptr<Billboard> BillboardSystem::getBillboard(const std::wstring& name) const {
    auto it = byName.find(name);
    if (it == byName.end())
        return nullptr;
    auto b = std::make_unique<Billboard>();
    b->crossSections = it->second->crossSections;
    b->crossSpacing = it->second->crossSpacing;
    b->topLeftX = it->second->topLeftX;
    b->topLeftY = it->second->topLeftY;
    b->size = it->second->size;
    return b;
}
