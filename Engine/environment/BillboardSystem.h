#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/System.h"
#include "environment/Billboard.h"
#include "render/TextureImage.h"

// The billboard kinds of "Data/billboard.txt", read once; afterwards only
// read, from the terrain's worker threads as well.
class BillboardSystem : public System {
public:
    // The sheet size when the file does not give one (the package's own).
    static constexpr float kDefaultSheetSize = 2048.0f;

    // Empty path: "Data/billboard.txt" through the asset folders.
    void load(const std::wstring& path = L"");
    // A new group of the kind (no instances), or null for an unknown name.
    std::unique_ptr<Billboard> getBillboard(const std::wstring& name) const;

    const std::vector<std::unique_ptr<Billboard>>& getKinds() const { return kinds; }
    float getSpriteSheetSize() const { return spriteSheetSize; }
    // Cuts each kind's quad to where its cell of the sheet (as the device
    // samples it: finest level first) passes the foliage's alpha test.
    void cutToSheet(const TextureImage& sheet);

private:
    std::vector<std::unique_ptr<Billboard>> kinds;
    std::unordered_map<std::wstring, const Billboard*> byName;
    float spriteSheetSize = kDefaultSheetSize;
};
