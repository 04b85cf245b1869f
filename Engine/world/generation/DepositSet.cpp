/*
 * Builds one deposit per child block, in file order, and passes initialize on to each.
 */
#include "world/generation/DepositSet.h"
#include "world/generation/Deposit.h"
#include "core/DataBlock.h"

DepositSet::DepositSet() = default;
DepositSet::~DepositSet() = default;

void DepositSet::parseBlock(DataBlock* block) {
    if (!block)
        return;
    name = block->name;
    for (const auto& child : block->children) {
        auto deposit = std::make_unique<Deposit>();
        // Set before parseBlock so that a "name" key inside the block can replace it.
        deposit->name = child->name;
        deposit->parseBlock(child.get());
        deposits.push_back(std::move(deposit));
    }
}

void DepositSet::initialize(TerrainGenerator* generator) {
    for (auto& deposit : deposits)
        deposit->initialize(generator);
}
