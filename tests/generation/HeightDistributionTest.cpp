/*
 * Checks a 256-entry height table from the ways it is filled to the noise read from it. The table
 * comes from 16 integer weights or from a text expression, which compile turns into postfix
 * instructions for a small stack machine, evm; sampleExpression then runs that program to fill the
 * table. An expression therefore has to be compiled before it is run or sampled. Failures come
 * back as true, mostly with a message on standard output, which is why many tests capture that
 * stream.
 */
#include "world/generation/HeightDistribution.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Compiles with standard output captured; returns the failure flag.
bool compileQuiet(HeightDistribution& d, const std::wstring& text, std::string* output = nullptr) {
    // Google Test allows one stdout capture at a time, so this helper must not be called while
    // another capture is open.
    testing::internal::CaptureStdout();
    const bool failed = d.compile(text);
    const std::string out = testing::internal::GetCapturedStdout();
    if (output)
        *output = out;
    return failed;
}

// Compiles and runs in one go. It uses EXPECT because ASSERT needs a void function, and the odd
// start value makes a result that was never stored stand out.
float evaluate(const std::wstring& text, float x) {
    auto d = std::make_unique<HeightDistribution>();
    std::string out;
    EXPECT_FALSE(compileQuiet(*d, text, &out)) << out;
    float value = -12345.0f;
    EXPECT_FALSE(d->evm.run(x, value));
    return value;
}

// Exact comparison works here because the levels are multiples of 1/8, which a double holds
// without rounding.
int countLevel(const HeightDistribution& d, double level) {
    return static_cast<int>(std::count(d.table, d.table + 256, level));
}

TEST(HeightDistribution, TableFromWeights) {
    auto d = std::make_unique<HeightDistribution>();
    // Weight j stands for the level j / 8 - 1, so these two share the table evenly between -1 and
    // -0.875.
    const int two[16] = {1, 1};
    d->buildFromWeights(two);
    EXPECT_EQ(countLevel(*d, -1.0), 128);
    EXPECT_EQ(countLevel(*d, -0.875), 128);
    EXPECT_TRUE(std::is_sorted(d->table, d->table + 256));

    // Three equal remainders: the first level takes the extra entry.
    const int three[16] = {1, 1, 1};
    // 256 / 3 leaves 85 entries for each level and one over, hence 86, 85, 85.
    d->buildFromWeights(three);
    EXPECT_EQ(countLevel(*d, -1.0), 86);
    EXPECT_EQ(countLevel(*d, -0.875), 85);
    EXPECT_EQ(countLevel(*d, -0.75), 85);

    int ones[16];
    std::fill(ones, ones + 16, 1);
    d->buildFromWeights(ones);
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(countLevel(*d, j / 8.0 - 1.0), 16) << j;

    // Set to something other than 1 first, to show that all-zero weights also reset the scale.
    d->depositionScale = 3.0;
    const int zeros[16] = {};
    d->buildFromWeights(zeros);
    EXPECT_EQ(countLevel(*d, 0.0), 256);
    EXPECT_EQ(d->depositionScale, 1.0);
}

TEST(HeightDistribution, NegativeWeightsStayInsideTheTable) {
    // 2 and -1 sum to 1, so level 0 asks for 512 entries.
    auto d = std::make_unique<HeightDistribution>();
    const int weights[16] = {2, -1};
    d->buildFromWeights(weights);
    EXPECT_EQ(countLevel(*d, -1.0), 256);

    // The sum is 3, so level 2 asks for 5/3 of the table, more than it holds, while the negative
    // weight at level 0 must get no entry.
    const int mixed[16] = {-3, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    d->buildFromWeights(mixed);
    EXPECT_TRUE(std::is_sorted(d->table, d->table + 256));
    EXPECT_EQ(countLevel(*d, -1.0), 0);
}

TEST(ExpressionCompiler, EmitsPostfixCode) {
    auto d = std::make_unique<HeightDistribution>();
    ASSERT_FALSE(compileQuiet(*d, L"sqr(x) + 1"));
    // Operands come before their operator: x, sqr, 1, add.
    ASSERT_EQ(d->evm.instructionCount(), 4);
    EXPECT_EQ(d->evm.instruction(0).opcode, EVM::eOpInput);
    EXPECT_EQ(d->evm.instruction(1).opcode, EVM::eOpSqr);
    EXPECT_EQ(d->evm.instruction(2).opcode, EVM::eOpPush);
    EXPECT_EQ(d->evm.instruction(2).operand, 1.0f);
    EXPECT_EQ(d->evm.instruction(3).opcode, EVM::eOpAdd);
}

TEST(ExpressionCompiler, OperatorsFunctionsAndPrecedence) {
    // Each row pins one rule of the language. Powers group from the left, so 2^3^2 is 8^2 = 64 and
    // not 2^9 = 512. floor drops the fraction, taking -1.5 to -1, round moves halves away from
    // zero, and clamp limits its argument to -1..1.
    struct Case {
        const wchar_t* text;
        float x;
        float expected;
    } cases[] = {
        {L"1 + 2 * 3", 0, 7},
        {L"2^3^2", 0, 64},
        {L"2 * 3 ^ 2", 0, 36},
        {L"8 / 2 / 2", 0, 2},
        {L"10 - 4 - 3", 0, 3},
        {L"(1 + 2) * 3", 0, 9},
        {L"-x", 0.25f, 0.25f},
        {L"+x * 2", 0.5f, 1},
        {L"x*x-x", 3, 6},
        {L"1.25 + 0.5", 0, 1.75f},
        {L"3.", 0, 3},
        {L"\t2 *\tx ", 4, 8},
        {L"pi", 0, 3.1415927f},
        {L"PI", 0, 3.1415927f},
        {L"e", 0, 2.7182817f},
        {L"E", 0, 2.7182817f},
        {L"phi", 0, 1.618034f},
        {L"PHI", 0, 1.618034f},
        {L"sin(0)", 0, 0},
        {L"cos(0)", 0, 1},
        {L"exp(0)", 0, 1},
        {L"clamp(3)", 0, 1},
        {L"clamp(0-3)", 0, -1},
        {L"clamp(x)", 0.5f, 0.5f},
        {L"floor(0-1.5)", 0, -1},
        {L"floor(2.7)", 0, 2},
        {L"round(0-1.5)", 0, -2},
        {L"round(2.5)", 0, 3},
        {L"round(2.4)", 0, 2},
        {L"sqrt(16)", 0, 4},
        {L"sqr(3)", 0, 9},
        {L"ln(1)", 0, 0},
        {L"floor(-1.5)", 0, 1},
        {L"sqr(sin(x)) + sqr(cos(x))", 0.7f, 1},
    };
    // A leading sign is read but not applied, also inside an argument:
    // floor(-1.5) is floor(1.5).
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.text));
        EXPECT_NEAR(evaluate(c.text, c.x), c.expected, 1e-6f);
    }
}

TEST(ExpressionCompiler, ErrorsAreReportedWithTheReadPosition) {
    // The output is the echoed text and a caret just past the last character read. The parser has
    // already read one symbol ahead: in "X + 1" the caret stands at column 3, after the plus, and
    // at the end of the text it goes no further.
    struct Case {
        const wchar_t* text;
        const char* output;
    } cases[] = {
        {L"foo", "foo\n   ^ Unknown constant or variable name\n"},
        {L"X + 1", "X + 1\n   ^ Unknown constant or variable name\n"},
        {L"foo(x)", "foo(x)\n    ^ Unknown function name\n"},
        {L"Sin(x)", "Sin(x)\n    ^ Unknown function name\n"},
        {L"x)", "x)\n  ^ Malformed program\n"},
        {L"1, 2, 3", "1, 2, 3\n  ^ Malformed program\n"},
        {L"(x", "(x\n  ^ Unexpected symbol\n"},
        {L"sqrt(x", "sqrt(x\n      ^ Unexpected symbol\n"},
        {L"* 2", "* 2\n ^ Syntax error\n"},
        {L"x + ", "x + \n    ^ Syntax error\n"},
    };
    for (const Case& c : cases) {
        auto d = std::make_unique<HeightDistribution>();
        std::string out;
        EXPECT_TRUE(compileQuiet(*d, c.text, &out));
        EXPECT_EQ(out, c.output);
    }
}

TEST(ExpressionCompiler, LongIdentifiersAreCutSafely) {
    auto d = std::make_unique<HeightDistribution>();
    const std::wstring name(300, L'q');
    // No function has this name, so compiling fails, but the cut name must still end in a null
    // right after kMaxIdentifier characters.
    EXPECT_TRUE(compileQuiet(*d, name + L"(x)"));
    EXPECT_EQ(std::wstring(d->identifier), std::wstring(HeightDistribution::kMaxIdentifier, L'q'));
}

TEST(ExpressionCompiler, RefusesProgramsLongerThanTheMachine) {
    // A sum of n terms compiles to n inputs and n - 1 additions, 2n - 1 instructions.
    auto sumOf = [](int terms) {
        std::wstring s = L"x";
        for (int i = 1; i < terms; ++i)
            s += L"+x";
        return s;
    };
    auto d = std::make_unique<HeightDistribution>();
    EXPECT_FALSE(compileQuiet(*d, sumOf(2048)));  // 4095 instructions
    EXPECT_EQ(d->evm.instructionCount(), 4095);

    std::string out;
    EXPECT_TRUE(compileQuiet(*d, sumOf(2049), &out));  // 4097
    EXPECT_NE(out.find("^ Program too long\n"), std::string::npos);
    // The same object held 4095 instructions before, so a refused program must also clear the
    // previous one.
    EXPECT_EQ(d->evm.instructionCount(), 0);
}

TEST(EVM, RunFailures) {
    auto d = std::make_unique<HeightDistribution>();
    float value = 7.0f;
    ASSERT_FALSE(compileQuiet(*d, L"1 / x"));
    testing::internal::CaptureStdout();
    // A divisor this close to zero already counts as zero, while 0.00001 below still divides. The
    // result variable keeps its 7 on failure.
    EXPECT_TRUE(d->evm.run(0.0000009f, value));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EVM Error: Divide by zero\n");
    EXPECT_EQ(value, 7.0f);
    EXPECT_FALSE(d->evm.run(0.00001f, value));
    EXPECT_FLOAT_EQ(value, 100000.0f);

    EVM machine;
    machine.emit(EVM::eOpAdd);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(machine.run(1.0f, value));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EVM Error: Stack underflow\n");

    // Two values left: the result is popped but the run fails, silently.
    EVM two;
    two.emit(EVM::eOpInput);
    // The stack now holds x below 5. The run pops 5 as the result and fails because x is left
    // over.
    two.emit(EVM::eOpPush, 5.0f);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(two.run(1.0f, value));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(value, 5.0f);

    // A failed run leaves nothing behind for the next one.
    ASSERT_FALSE(compileQuiet(*d, L"x + 1 / x"));
    testing::internal::CaptureStdout();
    // x is already on the stack when the division fails. Were it still there, the next run would
    // not end with the single value 2 + 1 / 2 = 2.5.
    EXPECT_TRUE(d->evm.run(0.0f, value));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(d->evm.run(2.0f, value));
    EXPECT_EQ(value, 2.5f);
}

TEST(HeightDistribution, TableFromExpression) {
    auto d = std::make_unique<HeightDistribution>();
    auto minus = std::make_unique<HeightDistribution>();
    ASSERT_FALSE(compileQuiet(*d, L"x"));
    ASSERT_FALSE(compileQuiet(*minus, L"-x"));
    d->sampleExpression();
    minus->sampleExpression();
    for (int i = 0; i < 256; ++i) {
        // The values are stretched linearly until the smallest is -1 and the largest 1: entry 0
        // gives -255 / 255 and entry 255 gives (510 - 255) / 255. "-x" matches exactly because its
        // sign is not applied.
        EXPECT_NEAR(d->table[i], (2.0 * i / 256 - 255.0 / 256) / (255.0 / 256), 1e-12) << i;
        EXPECT_EQ(minus->table[i], d->table[i]);
    }

    // A division by zero stops the sampling; the table still spans -1..1.
    testing::internal::CaptureStdout();
    // Calls compile directly, since compileQuiet would open a second capture inside this one. The
    // message is expected once, from the first failing sample.
    ASSERT_FALSE(d->compile(L"1 / (x - 0.5)"));
    d->sampleExpression();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EVM Error: Divide by zero\n");
    EXPECT_TRUE(std::is_sorted(d->table, d->table + 256));
    EXPECT_EQ(d->table[0], -1.0);
    EXPECT_EQ(d->table[255], 1.0);

    // All values equal: a flat table, not 0 / 0.
    ASSERT_FALSE(compileQuiet(*d, L"3"));
    d->sampleExpression();
    EXPECT_EQ(countLevel(*d, 0.0), 256);
}

TEST(HeightDistribution, ValueNoise) {
    auto d = std::make_unique<HeightDistribution>();
    std::fill(d->table, d->table + 256, 0.5);
    // Blending equal table entries gives the same value at any point, so the result does not
    // depend on the coordinates.
    EXPECT_DOUBLE_EQ(d->sample(12.3, -4.56), 0.5);
    // Octaves weighted 1, 0.5, 0.25 and 0.125 add up to 0.9375, and dividing by the weight sum
    // 1.875 brings back 0.5.
    EXPECT_DOUBLE_EQ(d->noise(12.3, -4.56, 0.5, 2.0, 4), 0.5);
    // Persistence 1 averages the octaves instead of dividing 0 by 0.
    EXPECT_DOUBLE_EQ(d->noise(12.3, -4.56, 1.0, 2.0, 3), 0.5);
    EXPECT_EQ(d->noise(12.3, -4.56, 0.5, 2.0, 0), 0.0);
    // These coordinates lie far outside the range of an int, yet the lookup must still give a
    // finite value.
    EXPECT_TRUE(std::isfinite(d->sample(1e15, -1e300)));

    // Below the threshold heights are flattened by the deposition scale.
    std::fill(d->table, d->table + 256, -0.6);
    d->depositionScale = 4.0;
    d->depositionThreshold = -0.2;
    // The distance below the threshold is divided by the scale: -0.4 / 4 - 0.2 = -0.3. The 0.1
    // tested next lies above the threshold and passes unchanged.
    EXPECT_DOUBLE_EQ(d->noise(3.3, 1.1, 0.5, 2.0, 2), (-0.6 + 0.2) / 4.0 - 0.2);
    std::fill(d->table, d->table + 256, 0.1);
    EXPECT_DOUBLE_EQ(d->noise(3.3, 1.1, 0.5, 2.0, 2), 0.1);

    // Lattice points read the table through the reference permutation:
    // (0, 0) reads entry P[P[0]] = P[151] = 17.
    for (int i = 0; i < 256; ++i)
        d->table[i] = i;
    // With table[i] = i, the sample is the index of the entry that was read.
    EXPECT_EQ(d->sample(0.0, 0.0), 17.0);
}

}  // namespace
