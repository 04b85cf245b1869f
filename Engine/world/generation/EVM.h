#pragma once
#include <cstdint>

// The stack machine that evaluates compiled terrain expressions. All
// arithmetic is single precision. Diagnostics go to standard output.
class EVM {
public:
    static constexpr int kMaxInstructions = 4096;
    static constexpr int kStackSize = 4096;

    enum eOpcode : int32_t {
        eOpPush = 1,
        eOpInput = 2,
        eOpAdd = 3,
        eOpSubtract = 4,
        eOpDivide = 5,
        eOpMultiply = 6,
        eOpPower = 7,
        eOpSin = 8,
        eOpCos = 9,
        eOpExp = 10,
        eOpClamp = 11,
        eOpFloor = 12,
        eOpRound = 13,
        eOpSqrt = 14,
        eOpSqr = 15,
        eOpLn = 16,
    };

    struct Instruction {
        int32_t opcode;
        float operand;  // read by eOpPush only
    };

    void clear() { count = 0; }
    // False when the program is full; the instruction is then not stored.
    bool emit(int32_t opcode, float operand = 0.0f);

    // Runs the program once. Returns true when the run failed. value receives
    // the popped result, also when the run fails because more values were
    // left; a run that fails before that leaves it unchanged.
    bool run(float x, float& value);

    int instructionCount() const { return count; }
    const Instruction& instruction(int i) const { return program[i]; }

private:
    bool push(float v);
    bool pop(float& v, bool report = true);

    Instruction program[kMaxInstructions];
    int count = 0;
    float stack[kStackSize];
    int depth = 0;
};
