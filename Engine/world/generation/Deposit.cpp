/*
 * Reads one deposit's depth range and noise scales, then resolves its name to a material.
 * initialize must run after parsing, since the block may still change the name.
 */
#include "world/generation/Deposit.h"
#include "world/generation/GenerationValues.h"
#include "world/generation/MaterialLookup.h"
#include "world/generation/TerrainGenerator.h"
#include "core/DataBlock.h"
#include "core/KeyTable.h"

Deposit::Deposit() = default;
Deposit::~Deposit() = default;

void Deposit::parseBlock(DataBlock* block) {
    if (!block)
        return;
    processKeys(*block, *this);
}

void Deposit::parseString(const std::wstring& key, const std::wstring& value) {
    // Overrides the child block's name, which DepositSet::parseBlock stores beforehand.
    if (key == L"name")
        name = value;
}

void Deposit::parseNumber(const std::wstring& key, double value) {
    static const KeyRow<Deposit, int32_t> whole[] = {
        {L"minDepth", &Deposit::minDepth},
        {L"maxDepth", &Deposit::maxDepth},
        {L"perlinShift", &Deposit::perlinShift},
    };
    static const KeyRow<Deposit, float> scales[] = {
        {L"horizontalScaleX", &Deposit::horizontalScaleX},
        {L"horizontalScaleZ", &Deposit::horizontalScaleZ},
        {L"verticalScale", &Deposit::verticalScale},
        {L"frequency", &Deposit::frequency},
    };
    // Whole-number keys are tried first and cut toward zero, so a minDepth of 12.7 becomes 12;
    // other keys fall through to the float table.
    if (!assignByKey(*this, whole, key, truncToInt32(value)))
        assignByKey(*this, scales, key, value);
}

void Deposit::initialize(TerrainGenerator* generator) {
    MaterialLookup* lookup = generator ? generator->getMaterials() : nullptr;
    // Null when the generator, its lookup or the named material is missing.
    material = lookup ? lookup->findMaterial(name) : nullptr;
}
