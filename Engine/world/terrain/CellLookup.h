#pragma once
#include "network/common/CellKey.h"

class Cell;

// Finds an inserted cell by key (the terrain's cell map under its reader lock).
class CellLookup {
public:
    virtual ~CellLookup() = default;
    virtual Cell* findCell(cellKey key) = 0;
};
