#pragma once
#include "network/common/CellKey.h"

class Cell;

// Builds one new cell on a build task; many run at once. The terrain's own
// builder runs Cell::build with the world seed and its build context.
class CellBuilder {
public:
    virtual ~CellBuilder() = default;
    virtual void buildCell(Cell& cell, cellKey key) = 0;
};
