/*
 * Reads the settings of one height field from a block and turns a horizontal position into a
 * height with the noise function they select. The parse methods must run first, then initialize,
 * which looks up the cave and fills the distribution's table from either the weights or the
 * compiled expression. The terra noise in getHeight depends on that table, while the other noise
 * functions need just the parsed numbers.
 */
#include "world/generation/Geome.h"
#include "world/generation/GenerationValues.h"
#include "world/generation/HeightDistribution.h"
#include "world/generation/Noise.h"
#include "world/generation/TerrainGenerator.h"
#include "core/DataBlock.h"
#include "core/StringUtils.h"
#include "core/KeyTable.h"
#include <cwctype>

namespace {
// Reads sixteen integers as the format "%d, %d, ..." would: each may follow
// white space, a comma must directly follow every number but the last, and
// white space may follow the comma. Returns how many were converted; values
// beyond 32 bits saturate.
int scanWeights(const std::wstring& text, int32_t out[16]) {
    // Reading stops at the first part that does not fit, and the entries of out after it are left
    // untouched. "3, 4,x" returns 2 with 3 and 4 stored; "3 ,4" returns 1, because the comma does
    // not directly follow the 3.
    size_t at = 0;
    int converted = 0;
    for (int i = 0; i < 16; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != L',')
                break;
            ++at;
        }
        while (at < text.size() && std::iswspace(text[at]))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
            negative = text[at++] == L'-';
        if (at >= text.size() || text[at] < L'0' || text[at] > L'9')
            break;
        long long v = 0;
        while (at < text.size() && text[at] >= L'0' && text[at] <= L'9') {
            // Once v reaches ten billion it stops growing, so a long run of digits cannot overflow
            // it, yet the digits are still consumed so that the comma test sees the character
            // after the number.
            if (v < 10000000000LL)
                v = v * 10 + (text[at] - L'0');
            ++at;
        }
        out[i] = truncToInt32(static_cast<double>(negative ? -v : v));
        ++converted;
    }
    return converted;
}
}

// Both are defined here because the header merely forward declares HeightDistribution, and
// unique_ptr needs the complete type to delete it.
Geome::Geome() : distribution(std::make_unique<HeightDistribution>()) {}
Geome::~Geome() = default;

void Geome::parseBlock(DataBlock* block) {
    if (!block)
        return;
    name = block->name;
    processKeys(*block, *this);
    if (DataBlock* list = block->findChild(L"Caves")) {
        // The callback is how the lines of the list reach parseLine, so it has to be set before
        // process runs.
        list->lineCallback = [this](const std::wstring& line) { parseLine(line); };
        list->process();
    }
}

void Geome::parseString(const std::wstring& key, const std::wstring& value) {
    // An unknown name leaves the earlier choice in place; with the default eNoiseNone, getHeight
    // gives 0.
    if (key == L"noiseFunction") {
        if (value == L"PerlinNoise2D")
            noiseFunction = eNoisePerlin;
        else if (value == L"BavariaNoise2D")
            noiseFunction = eNoiseBavaria;
        else if (value == L"CliffNoise2D")
            noiseFunction = eNoiseCliff;
        else if (value == L"SandDuneNoise2D")
            noiseFunction = eNoiseSandDune;
        else if (value == L"MountainsNoise2D")
            noiseFunction = eNoiseMountains;
        else if (value == L"TerraNoise")
            noiseFunction = eNoiseTerra;
    } else if (key == L"htDistribution") {
        useWeights = true;
        // The value is tried as sixteen weights first. "0.5*x" yields one number, so the partial
        // weights are cleared and the text is compiled instead. compile returns true on failure,
        // which puts useWeights back to true, and the zero weights then give a flat table. An
        // empty value ends the same way.
        if (scanWeights(value, weights) < 16) {
            for (int32_t& w : weights)
                w = 0;
            if (!value.empty())
                useWeights = distribution->compile(value);
        }
    }
}

void Geome::parseNumber(const std::wstring& key, double value) {
    static const KeyRow<Geome, double> shape[] = {
        {L"depositionScale", &Geome::depositionScale},
        {L"depositionThreshold", &Geome::depositionThreshold},
        {L"amplitude", &Geome::amplitude},
        {L"step", &Geome::step},
        {L"lacunarity", &Geome::lacunarity},
        {L"snowHeight", &Geome::snowHeight},
    };
    if (assignByKey(*this, shape, key, value))
        return;
    // The cast drops the value to float precision although the field is a double; cliff heights
    // depend on that rounding.
    if (key == L"stepMultiplier")
        stepMultiplier = static_cast<float>(value);
    else if (key == L"wavelength")
        inverseWavelength = 1.0 / value;
    else if (key == L"roughness")
        roughness = octaveCount(value);
}

void Geome::parseLine(const std::wstring& line) {
    caveNames.push_back(line);
}

void Geome::initialize(TerrainGenerator* generator) {
    if (!caveNames.empty() && generator)
        cave = generator->findCave(caveNames.front());
    if (useWeights)
        distribution->buildFromWeights(weights);
    else
        distribution->sampleExpression();
    // Copied last because both builders above reset the distribution's deposition settings to 1
    // and 0.
    if (depositionScale > 1.0) {
        distribution->depositionScale = depositionScale;
        distribution->depositionThreshold = depositionThreshold;
    }
}

double Geome::getHeight(double x, double z) const {
    // A wavelength of 2 is stored as 0.5, so x = 10000 gives u = 1, one lattice cell.
    const double u = (x / 5000.0) * inverseWavelength;
    const double v = (z / 5000.0) * inverseWavelength;
    switch (noiseFunction) {
        case eNoisePerlin:
            return amplitude * fractalNoise2D(u, v, step, lacunarity, roughness);
        case eNoiseBavaria:
            return amplitude * bavariaNoise2D(u, v, step, lacunarity, roughness);
        case eNoiseCliff: {
            const double n = fractalNoise2D(u, v, step, lacunarity, roughness);
            // Truncation cuts the height into terraces of one eighth. With n = 0.33 and amplitude
            // 10, 26.4 becomes 26, then 3.25, and a stepMultiplier of 1 makes it 1625. Truncating
            // toward zero makes the terrace around 0 twice as wide as the others.
            return truncToInt32(n * amplitude * 8.0) * 0.125 * (stepMultiplier * 500.0);
        }
        case eNoiseSandDune:
            return amplitude * sandDuneNoise2D(u, v, step, lacunarity, roughness);
        case eNoiseMountains:
            return amplitude * mountainsNoise2D(u, v, step, lacunarity, roughness);
        case eNoiseTerra:
            return amplitude * distribution->noise(u, v, step, lacunarity, roughness);
        default:
            return 0.0;
    }
}
