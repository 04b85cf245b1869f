/*
 * Reads the billboard kinds from a text file, trims each kind's quad to the opaque part of its
 * sprite, and hands out empty groups of a kind by name. load fills the kinds first and then calls
 * cutToSheet, which needs both their cells and the sheet size from the file. After that
 * getBillboard only reads, so several threads may call it without a lock.
 */
#include "environment/BillboardSystem.h"

#include <algorithm>
#include <cmath>

#include "core/DataFile.h"
#include "core/DebugOutput.h"
#include "core/EngineGlobals.h"
#include "core/GameConfig.h"
#include "core/KeyTable.h"
#include "render/AlphaBounds.h"
#include "render/TextureLoader.h"

void BillboardSystem::load(const std::wstring& path) {
    std::wstring file = path;
    if (file.empty())
        file = globals->gameConfig ? globals->gameConfig->getAssetPath(L"Data/billboard.txt") : L"Data/billboard.txt";
    DataFile data;
    // On failure no kinds are added, so getBillboard finds none of this file's names.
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
        // The callback keeps the bare pointer k, which stays good when kinds grows because the
        // Billboard lives on the heap.
        block->numberCallback = [k](const std::wstring& key, double value) {
            if (!std::isfinite(value))
                return;
            static const KeyRow<Billboard, float> layout[] = {
                {L"crossSpacing", &Billboard::crossSpacing},
                {L"topLeftX", &Billboard::topLeftX},
                {L"topLeftY", &Billboard::topLeftY},
                {L"size", &Billboard::size},
            };
            // crossSections is an integer and so has no row in the float table. It is clamped
            // before the cast, as converting a double outside the int32_t range is undefined;
            // addInstances narrows it further to 1 to 16.
            if (!assignByKey(*k, layout, key, value) && key == L"crossSections")
                k->crossSections = int32_t(std::fmax(-1e6, std::fmin(1e6, value)));
        };
        block->process();
        // A later kind of the same name still goes into kinds, but getBillboard cannot reach it.
        byName.emplace(block->name, k);  // the first of a name wins
        kinds.push_back(std::move(kind));
    }
    // The sheet the foliage renderer draws with, loaded the same way.
    TextureLoader sheet;
    const std::wstring sheetPath = globals->gameConfig
                                       ? globals->gameConfig->getAssetPath(L"Materials/textures/billboards.tga")
                                       : L"Materials/textures/billboards.tga";
    // If the sheet cannot be loaded, cutLevel stays -1 and the quads stay whole.
    if (sheet.load(sheetPath, gpu::eFormatR8G8B8A8UnormSrgb, 0))
        cutToSheet(sheet.image);
}

void BillboardSystem::cutToSheet(const TextureImage& sheet) {
    if (sheet.levels.empty() || sheet.width() == 0 || sheet.height() == 0 || spriteSheetSize <= 0.0f ||
        (sheet.format != gpu::eFormatR8G8B8A8Unorm && sheet.format != gpu::eFormatR8G8B8A8UnormSrgb))
        return;
    // The alpha test keeps opacity from 0.5 up; a blend of texels all under
    // 128 / 255 stays under it.
    constexpr uint8_t kKept = 128;
    // Coarser levels widen the cut by a texel of theirs a side: stop at the
    // first one that gives back more than a fifth of the finest level's saving.
    constexpr int32_t kLevels = 3;
    // Billboard::cutReach answers a level this high with the largest float, so the cut then holds
    // at any distance.
    constexpr int32_t kAllLevels = 64;
    for (auto& k : kinds) {
        // The cell as fractions of the sheet: left 512 and size 256 on a sheet of 2048 give 0.25
        // to 0.375.
        const glm::vec4 cell(k->topLeftX / spriteSheetSize, k->topLeftY / spriteSheetSize,
                             (k->topLeftX + k->size) / spriteSheetSize, (k->topLeftY + k->size) / spriteSheetSize);
        const float w = cell.z - cell.x, h = cell.w - cell.y;
        // The negated test also turns away NaN sizes. A skipped kind keeps its whole quad.
        if (!(w > 0.0f && h > 0.0f) || cell.x < 0.0f || cell.y < 0.0f || cell.z > 1.0f || cell.w > 1.0f)
            continue;
        const std::vector<glm::vec4> levels = AlphaBounds::ofRegion(sheet, cell, kKept);
        auto area = [&](const glm::vec4& r) { return (r.z - r.x) * (r.w - r.y) / (w * h); };
        const float finest = area(levels[0]);
        int32_t chosen = 0;
        // If the finest level covers 0.4 of the cell it saves 0.6, so a coarser one must save at
        // least 0.48. Level 1 covering 0.5 is taken, level 2 covering 0.6 ends the search, and
        // chosen is 1.
        for (int32_t l = 1; l < kLevels && l < int32_t(levels.size()); ++l)
            if (1.0f - area(levels[size_t(l)]) >= 0.8f * (1.0f - finest))
                chosen = l;
            else
                break;
        const glm::vec4& r = levels[size_t(chosen)];
        // From fractions of the sheet to fractions of the cell: r.x 0.28125 in a cell from 0.25 to
        // 0.375 gives 0.25.
        k->cut[0] = (r.x - cell.x) / w;
        k->cut[1] = (r.y - cell.y) / h;
        k->cut[2] = (r.z - cell.x) / w;
        k->cut[3] = (r.w - cell.y) / h;
        // A sheet without coarser levels is sampled at its finest everywhere.
        k->cutLevel = chosen + 1 == int32_t(levels.size()) ? kAllLevels : chosen;
        k->cellTexels = std::min(w * float(sheet.width()), h * float(sheet.height()));
    }
}

std::unique_ptr<Billboard> BillboardSystem::getBillboard(const std::wstring& name) const {
    auto it = byName.find(name);
    if (it == byName.end())
        return nullptr;
    // Copied field by field, leaving out the instances, so that a package can fill its group
    // without touching the shared kind. A new field of Billboard that describes the kind must be
    // copied here as well.
    auto b = std::make_unique<Billboard>();
    b->crossSections = it->second->crossSections;
    b->crossSpacing = it->second->crossSpacing;
    b->topLeftX = it->second->topLeftX;
    b->topLeftY = it->second->topLeftY;
    b->size = it->second->size;
    for (int k = 0; k < 4; ++k)
        b->cut[k] = it->second->cut[k];
    b->cutLevel = it->second->cutLevel;
    b->cellTexels = it->second->cellTexels;
    return b;
}
