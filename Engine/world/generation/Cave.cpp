#include "world/generation/Cave.h"
#include "world/generation/GenerationValues.h"
#include "world/generation/MaterialLookup.h"
#include "world/generation/TerrainGenerator.h"
#include "core/DataBlock.h"

Cave::Cave() = default;
Cave::~Cave() = default;

void Cave::parseBlock(DataBlock* block) {
    if (!block)
        return;
    name = block->name;
    block->stringCallback = [this](const std::wstring& k, const std::wstring& v) { parseString(k, v); };
    block->numberCallback = [this](const std::wstring& k, double v) { parseNumber(k, v); };
    block->vec3Callback = [this](const std::wstring& k, float x, float y, float z) { parseVector3(k, x, y, z); };
    block->process();
}

void Cave::parseString(const std::wstring& key, const std::wstring& value) {
    if (key == L"wallMaterial")
        wallMaterial = value;
    else if (key == L"floorMaterial")
        floorMaterial = value;
    else if (key == L"caveFunction")
        caveFunction = value;
}

void Cave::parseNumber(const std::wstring& key, double value) {
    if (key == L"depthBelowSurface")
        depthBelowSurface = value;
    else if (key == L"spacing")
        spacing = value;
    else if (key == L"horizontalAmplitude")
        horizontalAmplitude = value;
    else if (key == L"horizontalFrequency")
        horizontalFrequency = value;
    else if (key == L"verticalAmplitude")
        verticalAmplitude = value;
    else if (key == L"verticalFrequency")
        verticalFrequency = value;
    else if (key == L"minRadius")
        minRadius = value;
    else if (key == L"maxRadius")
        maxRadius = value;
    else if (key == L"roughness")
        roughness = octaveCount(value);
    else if (key == L"minCavernDepth")
        minCavernDepth = truncToInt32(value);
    else if (key == L"maxCavernDepth")
        maxCavernDepth = truncToInt32(value);
    else if (key == L"cavernFrequency")
        cavernFrequency = static_cast<float>(value);
}

void Cave::parseVector3(const std::wstring& key, float x, float y, float z) {
    if (key == L"cavernSize") {
        cavernSize[0] = x;
        cavernSize[1] = y;
        cavernSize[2] = z;
    }
}

void Cave::initialize(TerrainGenerator* generator) {
    MaterialLookup* lookup = generator ? generator->getMaterials() : nullptr;
    wall = lookup ? lookup->findMaterial(wallMaterial) : nullptr;
    floor = lookup ? lookup->findMaterial(floorMaterial) : nullptr;
}
