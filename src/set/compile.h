#pragma once
#include "set.h"
#include "syntax.h"

// Turns a checked tree into a program: constants folded where the operation is defined
// on them, integer exponents made exact powers, equal subexpressions computed once.
// Fails only on an integer exponent beyond the range of int.
// Whether the quick pass handles op (quick.cpp).
bool QuickOp(Op op);

class SetCompiler {
public:
    static bool Compile(const SyntaxTree& tree, SetProgram& program, SyntaxError& error);
    // The value of a tree whose root is a number expression, when it is a constant defined
    // where it is computed (folded as the compiler folds it); false otherwise.
    static bool Constant(const SyntaxTree& tree, rinterval& value);

private:
    // The program's code (constants, then loads, then the run from firstRun) and registers.
    static void Assemble(std::vector<Instruction> code, int firstRun, int values, int truths, SetProgram& program);
};
