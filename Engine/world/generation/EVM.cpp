/*
 * Stores a program of postfix instructions and evaluates it for one input value at a time. emit
 * appends instructions, and run walks them in order, taking operands from the stack and pushing
 * each result back. A valid program leaves exactly one value. Because run writes the member stack
 * and depth, one instance must not run on two threads at once.
 */
#include "world/generation/EVM.h"
#include <cmath>
#include <cstdio>

namespace {
void report(const char* message) {
    std::printf("EVM Error: %s\n", message);
}
}

bool EVM::emit(int32_t opcode, float operand) {
    if (count >= kMaxInstructions)
        return false;
    program[count].opcode = opcode;
    program[count].operand = operand;
    ++count;
    return true;
}

bool EVM::push(float v) {
    // An instruction adds at most one value, so any program that fits can run without this failure
    // as long as kStackSize is not below kMaxInstructions.
    if (depth >= kStackSize) {
        report("Stack overflow");
        return false;
    }
    stack[depth++] = v;
    return true;
}

bool EVM::pop(float& v, bool reportUnderflow) {
    if (depth <= 0) {
        if (reportUnderflow)
            report("Stack underflow");
        return false;
    }
    v = stack[--depth];
    return true;
}

bool EVM::run(float x, float& value) {
    // Every run starts from an empty stack, so values a failed run left behind
    // cannot fail the runs after it.
    depth = 0;
    for (int i = 0; i < count; ++i) {
        const Instruction& ins = program[i];
        float a, b, v;
        switch (ins.opcode) {
            case eOpPush:
                if (!push(ins.operand))
                    return true;
                break;
            case eOpInput:
                if (!push(x))
                    return true;
                break;
            case eOpAdd:
            case eOpSubtract:
            case eOpDivide:
            case eOpMultiply:
            case eOpPower:
                // The right operand was pushed last and so comes off first: input, push 2,
                // subtract with x = 5 pops b = 2, then a = 5, and gives 3.
                if (!pop(b) || !pop(a))
                    return true;
                switch (ins.opcode) {
                    case eOpAdd:
                        v = a + b;
                        break;
                    case eOpSubtract:
                        v = a - b;
                        break;
                    case eOpMultiply:
                        v = a * b;
                        break;
                    case eOpPower:
                        v = std::pow(a, b);
                        break;
                    // Division is the one opcode left for the default; a new binary opcode added
                    // to the outer list needs its own case here or it would divide.
                    default:
                        // Divisors smaller than 0.000001 in size, of either sign, count as zero
                        // and end the run before value is written.
                        if (static_cast<double>(std::fabs(b)) < 0.000001) {
                            report("Divide by zero");
                            return true;
                        }
                        v = a / b;
                        break;
                }
                if (!push(v))
                    return true;
                break;
            case eOpSin:
            case eOpCos:
            case eOpExp:
            case eOpClamp:
            case eOpFloor:
            case eOpRound:
            case eOpSqrt:
            case eOpSqr:
            case eOpLn:
                // An empty stack under a square root fails without a message.
                if (!pop(a, ins.opcode != eOpSqrt))
                    return true;
                switch (ins.opcode) {
                    case eOpSin:
                        v = std::sin(a);
                        break;
                    case eOpCos:
                        v = std::cos(a);
                        break;
                    case eOpExp:
                        v = std::exp(a);
                        break;
                    case eOpClamp:
                        // NaN fails both comparisons and passes through unchanged.
                        v = a < -1.0f ? -1.0f : (a > 1.0f ? 1.0f : a);
                        break;
                    case eOpFloor:
                        v = std::trunc(a);
                        break;
                    case eOpRound:
                        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
                        v = a < 0.0f ? std::trunc(a - 0.5f) : std::trunc(a + 0.5f);
                        break;
                    case eOpSqrt:
                        v = std::sqrt(a);
                        break;
                    case eOpSqr:
                        v = a * a;
                        break;
                    // Only the logarithm is left here. Zero gives minus infinity and a negative
                    // number NaN; neither counts as a failed run.
                    default:
                        v = std::log(a);
                        break;
                }
                if (!push(v))
                    return true;
                break;
            // Unknown opcodes are skipped and leave the stack as it was.
            default:
                break;
        }
    }
    float result;
    // An empty program ends here, failing without a message.
    if (!pop(result, false))
        return true;
    value = result;
    // Values left under the result mean the program was unbalanced, which is reported as failure
    // although value is already set.
    return depth != 0;
}
