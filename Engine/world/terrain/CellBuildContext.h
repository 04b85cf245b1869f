#pragma once
#include <cstdint>
#include <functional>
#include <memory>

class ColumnCache;
class TerrainGenerator;
class CellRecordSource;
class FoliagePackage;
class SharedRandom;

// What building a cell reads besides the cell itself. Everything here is read
// by many build tasks at once; the pointers' targets guard themselves where
// they write (the record source, the shared generator).
struct CellBuildContext {
    const TerrainGenerator* generator = nullptr;  // its getMaterials() gives materials by number
    CellRecordSource* records = nullptr;          // the server's records; none: no records
    ColumnCache* columns = nullptr;               // heights shared by stacked cells; none: per cell
    // Makes a cell's foliage package tied to the billboard table; none: no foliage.
    std::function<std::unique_ptr<FoliagePackage>()> makeFoliage;
    SharedRandom* sharedRandom = nullptr;  // none: changed-voxel foliage never grows
    int gameMode = 0;                      // 0 creative; otherwise survival with a world edge
    std::int32_t worldRadius = 0;          // in cells
    std::int32_t worldCentreX = 0, worldCentreZ = 0;
};
