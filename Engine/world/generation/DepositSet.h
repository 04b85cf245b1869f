/*
 * Groups deposits under one name and owns them, so pointers to them last no longer than the set.
 */
#pragma once
#include "core/System.h"
#include <memory>
#include <string>
#include <vector>

class DataBlock;
class Deposit;
class TerrainGenerator;

// A named list of deposits, one per child block.
class DepositSet : public System {
public:
    DepositSet();
    // Defined in the .cpp, where Deposit is complete, as unique_ptr needs to delete it.
    ~DepositSet() override;
    DepositSet(const DepositSet&) = delete;
    DepositSet& operator=(const DepositSet&) = delete;

    virtual void initialize(TerrainGenerator* generator);
    void parseBlock(DataBlock* block);

    std::wstring name;
    std::vector<std::unique_ptr<Deposit>> deposits;
};
