#pragma once
#include "world/generation/EVM.h"
#include <string>

// A geome's distribution of heights: a sorted 256-entry table of levels in
// -1..1, built from sixteen weights or sampled from an expression, read by a
// value noise. Compiled and built while the generation file loads; then only
// read, from any thread.
class HeightDistribution {
public:
    static constexpr int kSize = 256;
    static constexpr int kMask = 255;
    static constexpr int kMaxIdentifier = 128;

    enum eToken {
        eTokenEnd = 0,
        eTokenNumber = 1,
        eTokenIdentifier = 2,
        eTokenOpen = 3,
        eTokenClose = 4,
        eTokenMultiply = 5,
        eTokenDivide = 6,
        eTokenPlus = 7,
        eTokenMinus = 8,
        eTokenPower = 9,
    };

    HeightDistribution();

    // Compiles the expression; true when it FAILED (the errors are printed).
    bool compile(const std::wstring& text);
    void buildFromWeights(const int weights[16]);
    void sampleExpression();

    double sample(double x, double y) const;
    double noise(double x, double y, double persistence, double lacunarity, int octaves) const;

    double table[kSize];
    double depositionScale = 1.0;
    double depositionThreshold = 0.0;
    EVM evm;

    // Compiler state, public for tests of the tokenizer.
    int tokenKind = eTokenEnd;
    float tokenNumber = 0.0f;
    wchar_t identifier[kMaxIdentifier + 1] = {};

private:
    void nextToken();
    bool parseExpression();
    bool parseTerm();
    bool parseFactor();
    bool parseParenthesised();
    void reportError(int error);
    void emit(int32_t opcode, float operand = 0.0f);

    std::wstring text;
    size_t position = 0;
    bool programOverflow = false;
};
