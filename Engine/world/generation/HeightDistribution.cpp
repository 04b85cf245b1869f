/*
 * Builds a table of height levels and uses it as the lattice values of a fractal noise, so the mix
 * of values in the table decides how common high and low ground is. The table comes from sixteen
 * weights, or from an expression in x that compile translates to postfix code for evm and
 * sampleExpression then runs across the table. Both builders overwrite the table and reset the
 * deposition settings, so a caller sets those afterwards. Sampling changes no state and gives 0
 * until a table has been built.
 */
#include "world/generation/HeightDistribution.h"
#include "world/generation/Noise.h"
#include "core/StringUtils.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <string>

namespace {
// The reference permutation of the improved lattice noise.
constexpr unsigned char kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// Function names by opcode; 0 to 7 are placeholders.
const wchar_t* const kFunctionNames[17] = {L"error", L"error", L"error", L"error", L"error", L"error",
                                           L"error", L"error", L"sin",   L"cos",   L"exp",   L"clamp",
                                           L"floor", L"round", L"sqrt",  L"sqr",   L"ln"};

// parseFactor compares these names exactly and before functions, so "pi" and "PI" match but "Pi"
// is reported as unknown.
struct Constant {
    const wchar_t* name;
    float value;
};
const Constant kConstants[] = {{L"pi", 3.1415927f}, {L"PI", 3.1415927f}, {L"e", 2.7182817f},
                               {L"E", 2.7182817f},  {L"phi", 1.618034f}, {L"PHI", 1.618034f}};

const char* const kErrors[] = {"Syntax error", "Unexpected symbol", "Unknown function name",
                               "Unknown constant or variable name", "Malformed program"};
// Lies just past the end of kErrors, so reportError has to test for it before indexing the array.
constexpr int kErrorProgramTooLong = 5;

inline bool isLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}
inline bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Runs from 0 to 1 with zero slope at both ends, so neighbouring cells join without a crease; t =
// 0.25 gives 0.15625.
inline double heightCurve(double t) {
    return (3.0 - 2.0 * t) * t * t;
}

}

HeightDistribution::HeightDistribution() {
    std::fill(table, table + kSize, 0.0);
}

void HeightDistribution::buildFromWeights(const int weights[16]) {
    std::fill(table, table + kSize, 0.0);
    depositionScale = 1.0;
    depositionThreshold = 0.0;

    double sum = 0.0;
    for (int j = 0; j < 16; ++j)
        sum += weights[j];
    // All-zero weights, or weights that cancel out, keep the flat zero table and avoid a division
    // by zero below.
    if (sum == 0.0)
        return;

    // Shares out the table by largest remainder. Three weights of 1 get 85.33 slots apiece, cut to
    // 85, and the one slot left over goes to the first of them, since the strict comparison below
    // lets the lowest index win a tie.
    long long counts[16];
    double remainders[16];
    long long total = 0;
    for (int j = 0; j < 16; ++j) {
        const double q = weights[j] * 256.0 / sum;
        counts[j] = static_cast<long long>(q);
        remainders[j] = q - static_cast<double>(counts[j]);
        total += counts[j];
    }
    while (total < kSize) {
        int best = 0;
        for (int j = 1; j < 16; ++j)
            if (remainders[j] > remainders[best])
                best = j;
        ++counts[best];
        // For non-negative weights this ranks below every real remainder, so a level that got an
        // extra slot is not picked again ahead of the others.
        remainders[best] = -1.0;
        ++total;
    }
    // With negative weights one level's share can exceed the table: fill
    // only what fits.
    int at = 0;
    for (int j = 0; j < 16 && at < kSize; ++j)
        for (long long c = 0; c < counts[j] && at < kSize; ++c)
            table[at++] = j;
    // Turns level numbers into heights: level 0 becomes -1, level 8 becomes 0 and level 15 becomes
    // 0.875.
    for (int i = 0; i < kSize; ++i)
        table[i] = table[i] * 0.125 - 1.0;
}

void HeightDistribution::sampleExpression() {
    std::fill(table, table + kSize, 0.0);
    depositionScale = 1.0;
    depositionThreshold = 0.0;

    float value = 0.0f;
    for (int i = 0; i < kSize; ++i) {
        // run returns true on failure. The value it leaves is still stored, and the entries after
        // it keep the 0 from the fill, which then counts in the range taken below.
        const bool failed = evm.run(static_cast<float>(i) / 256.0f, value);
        table[i] = value;
        if (failed)
            break;
    }
    const double lo = *std::min_element(table, table + kSize);
    const double hi = *std::max_element(table, table + kSize);
    // A constant expression has no spread: it stands for the middle level.
    if (hi == lo) {
        std::fill(table, table + kSize, 0.0);
        return;
    }
    // Maps the lowest value to -1 and the highest to 1: with lo = 2 and hi = 6, a value of 3
    // becomes -0.5. The division relies on the equal case having returned already.
    for (int i = 0; i < kSize; ++i)
        table[i] = (2.0 * table[i] - hi - lo) / (hi - lo);
    // Gives the same ascending order as buildFromWeights. The order decides which lattice points
    // get which height, so changing it changes the terrain even though the mix of values stays the
    // same.
    std::sort(table, table + kSize);
}

double HeightDistribution::sample(double x, double y) const {
    // Reduction has to come before the casts, since converting a double outside the range of int
    // is undefined.
    x = reduceNoiseCoordinate(x);
    y = reduceNoiseCoordinate(y);
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    const double fx = x - ix;
    const double fy = y - iy;
    const int a = kPermutation[ix & kMask];
    const int b = kPermutation[(ix + 1) & kMask];
    // The x index is hashed first and its result is added to the y index before the second lookup.
    // A and B are the corners at iy, C and D those at iy + 1; they are blended along x, then along
    // y. For fractions between 0 and 1 the result stays within the range of the four corners.
    const double A = table[kPermutation[(iy + a) & kMask]];
    const double B = table[kPermutation[(iy + b) & kMask]];
    const double C = table[kPermutation[(iy + a + 1) & kMask]];
    const double D = table[kPermutation[(iy + b + 1) & kMask]];
    const double sx = heightCurve(fx);
    const double first = A + (B - A) * sx;
    const double second = C + (D - C) * sx;
    return first + (second - first) * heightCurve(fy);
}

double HeightDistribution::noise(double x, double y, double persistence, double lacunarity, int octaves) const {
    // Dividing by the summed amplitudes keeps the result in the range of the table for positive
    // persistence. With persistence 0.5 and three octaves the sum is 1.75 and amplitude ends at
    // 0.125, so the factor is -0.5 / -0.875, which is 1 / 1.75.
    double total = 0.0, amplitude = 1.0, amplitudeSum = 0.0;
    for (int i = 0; i < octaves; ++i) {
        total += sample(x, y) * amplitude;
        amplitudeSum += amplitude;
        amplitude *= persistence;
        x *= lacunarity;
        y *= lacunarity;
    }
    // (p - 1) / (p^n - 1) is 1 / (sum of amplitudes); where it is 0 / 0
    // (persistence 1, no octaves) divide by the sum itself.
    if (amplitude != 1.0)
        total *= (persistence - 1.0) / (amplitude - 1.0);
    else
        total = amplitudeSum != 0.0 ? total / amplitudeSum : 0.0;
    // Flattens ground below the threshold without a jump at it: with scale 4 and threshold 0.2, a
    // total of -0.2 becomes 0.1.
    if (depositionScale > 1.0 && total < depositionThreshold)
        total = (total - depositionThreshold) / depositionScale + depositionThreshold;
    return total;
}

// ---- expression compiler ----

void HeightDistribution::nextToken() {
    while (position < text.size() && (text[position] == L' ' || text[position] == L'\t'))
        ++position;
    if (position >= text.size()) {
        tokenKind = eTokenEnd;
        return;
    }
    const wchar_t c = text[position];
    if (isDigit(c)) {
        float value = 0.0f;
        while (position < text.size() && isDigit(text[position])) {
            // Adds the character code and then takes off 48, the code of '0': after 1, the digit 2
            // gives 10 + 50 - 48 = 12. Regrouping the sum could round long numbers differently.
            value = (value * 10.0f + static_cast<float>(text[position])) - 48.0f;
            ++position;
        }
        // Digits after the point are optional, so "1." reads as 1. There is no exponent form: "2e"
        // is the number 2 followed by the name e.
        if (position < text.size() && text[position] == L'.') {
            ++position;
            float fraction = 0.0f, f = 0.1f;
            while (position < text.size() && isDigit(text[position])) {
                fraction += static_cast<float>(text[position] - L'0') * f;
                f *= 0.1f;
                ++position;
            }
            value += fraction;
        }
        tokenNumber = value;
        tokenKind = eTokenNumber;
        return;
    }
    if (isLetter(c)) {
        // Only the first characters fit; the rest of the name is consumed.
        int length = 0;
        // The terminator is written after at most kMaxIdentifier characters, so the array needs
        // one place more than that.
        while (position < text.size() && (isLetter(text[position]) || isDigit(text[position]))) {
            if (length < kMaxIdentifier)
                identifier[length++] = text[position];
            ++position;
        }
        identifier[length] = L'\0';
        tokenKind = eTokenIdentifier;
        return;
    }
    // Stepping past the character before the switch lets the reader advance even when no case
    // matches.
    ++position;
    switch (c) {
        case L'(':
            tokenKind = eTokenOpen;
            break;
        case L')':
            tokenKind = eTokenClose;
            break;
        case L'*':
            tokenKind = eTokenMultiply;
            break;
        case L'/':
            tokenKind = eTokenDivide;
            break;
        case L'+':
            tokenKind = eTokenPlus;
            break;
        case L'-':
            tokenKind = eTokenMinus;
            break;
        case L'^':
            tokenKind = eTokenPower;
            break;
        default:
            break;  // skipped; the token stays as it was
    }
}

// Overflow is remembered rather than returned, so parsing runs on and compile checks the flag once
// at the end.
void HeightDistribution::emit(int32_t opcode, float operand) {
    if (!evm.emit(opcode, operand))
        programOverflow = true;
}

void HeightDistribution::reportError(int error) {
    const std::string narrow = toNarrow(text);
    std::printf("%s\n", narrow.c_str());
    // Indents the caret to the read position, which is already past the token in hand.
    std::printf("%s", std::string(position, ' ').c_str());
    const char* message = error == kErrorProgramTooLong ? "Program too long" : kErrors[error];
    std::printf("^ %s\n", message);
}

// Expects the first token to be loaded already and leaves the first token after the expression
// loaded. Operators are emitted after both operands and group to the left: "1-2-3" becomes 1, 2,
// subtract, 3, subtract. A false result means that an error has already been printed, here and in
// the parsers below.
bool HeightDistribution::parseExpression() {
    if (tokenKind == eTokenPlus || tokenKind == eTokenMinus)
        nextToken();  // the sign is not applied
    if (!parseTerm())
        return false;
    while (tokenKind == eTokenPlus || tokenKind == eTokenMinus) {
        const int op = tokenKind;
        nextToken();
        if (!parseTerm())
            return false;
        emit(op == eTokenPlus ? EVM::eOpAdd : EVM::eOpSubtract);
    }
    return true;
}

bool HeightDistribution::parseTerm() {
    if (!parseFactor())
        return false;
    // The three operators share one level and group to the left, so "2*3^2" is compiled as
    // (2*3)^2.
    while (tokenKind == eTokenMultiply || tokenKind == eTokenDivide || tokenKind == eTokenPower) {
        const int op = tokenKind;
        nextToken();
        if (!parseFactor())
            return false;
        emit(op == eTokenMultiply ? EVM::eOpMultiply : op == eTokenDivide ? EVM::eOpDivide : EVM::eOpPower);
    }
    return true;
}

// Serves both grouping and function calls, so a function takes exactly one argument. The current
// token must be the opening bracket.
bool HeightDistribution::parseParenthesised() {
    nextToken();  // the "("
    if (!parseExpression())
        return false;
    if (tokenKind != eTokenClose) {
        reportError(1);
        return false;
    }
    nextToken();
    return true;
}

bool HeightDistribution::parseFactor() {
    switch (tokenKind) {
        case eTokenNumber:
            emit(EVM::eOpPush, tokenNumber);
            nextToken();
            return true;
        case eTokenIdentifier: {
            // Copied before the next token is read, because a following name would overwrite
            // identifier. That token also tells a function call from an unknown variable.
            const std::wstring name(identifier);
            nextToken();
            for (const Constant& constant : kConstants) {
                if (name == constant.name) {
                    emit(EVM::eOpPush, constant.value);
                    return true;
                }
            }
            if (name == L"x") {
                emit(EVM::eOpInput);
                return true;
            }
            if (tokenKind != eTokenOpen) {
                reportError(3);
                return false;
            }
            // The position in kFunctionNames is the opcode itself, so that table must stay in step
            // with the opcodes of evm. "sin(x)" emits the input first and then 8.
            int opcode = -1;
            for (int i = 0; i < 17; ++i) {
                if (name == kFunctionNames[i]) {
                    opcode = i;
                    break;
                }
            }
            if (opcode < 0) {
                reportError(2);
                return false;
            }
            if (!parseParenthesised())
                return false;
            emit(opcode);
            return true;
        }
        case eTokenOpen:
            return parseParenthesised();
        default:
            reportError(0);
            nextToken();
            return false;
    }
}

// Returns true on failure, which Geome stores directly as useWeights. State left by an earlier
// compile is reset first, so the object can be reused; sampleExpression is meant to follow a false
// result.
bool HeightDistribution::compile(const std::wstring& expression) {
    text = expression;
    position = 0;
    programOverflow = false;
    tokenKind = eTokenEnd;
    identifier[0] = L'\0';
    evm.clear();
    nextToken();
    if (!parseExpression())
        return true;
    // The parser stops at the first token it cannot continue with, so leftovers as in "x 2" or
    // "x)" are caught here.
    if (tokenKind != eTokenEnd || position < text.size()) {
        reportError(4);
        return true;
    }
    // A program cut short would compute something else: refuse it.
    if (programOverflow) {
        reportError(kErrorProgramTooLong);
        evm.clear();
        return true;
    }
    return false;
}
