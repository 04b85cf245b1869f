#include "world/generation/Deposit.h"
#include "world/generation/GenerationValues.h"
#include "world/generation/MaterialLookup.h"
#include "world/generation/TerrainGenerator.h"
#include "core/DataBlock.h"

Deposit::Deposit() = default;
Deposit::~Deposit() = default;

void Deposit::parseBlock(DataBlock* block) {
    if (!block)
        return;
    block->stringCallback = [this](const std::wstring& k, const std::wstring& v) { parseString(k, v); };
    block->numberCallback = [this](const std::wstring& k, double v) { parseNumber(k, v); };
    block->process();
}

void Deposit::parseString(const std::wstring& key, const std::wstring& value) {
    if (key == L"name")
        name = value;
}

void Deposit::parseNumber(const std::wstring& key, double value) {
    if (key == L"minDepth")
        minDepth = truncToInt32(value);
    else if (key == L"maxDepth")
        maxDepth = truncToInt32(value);
    else if (key == L"horizontalScaleX")
        horizontalScaleX = static_cast<float>(value);
    else if (key == L"horizontalScaleZ")
        horizontalScaleZ = static_cast<float>(value);
    else if (key == L"verticalScale")
        verticalScale = static_cast<float>(value);
    else if (key == L"frequency")
        frequency = static_cast<float>(value);
    else if (key == L"perlinShift")
        perlinShift = truncToInt32(value);
}

void Deposit::initialize(TerrainGenerator* generator) {
    MaterialLookup* lookup = generator ? generator->getMaterials() : nullptr;
    material = lookup ? lookup->findMaterial(name) : nullptr;
}
