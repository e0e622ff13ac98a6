#pragma once
// The formula as a tree, checked for syntax and for where sets and numbers go.
#include <string>
#include <string_view>
#include <vector>

#include "symbols.h"

enum class Syntax : unsigned char {
    // Number expressions.
    Number,  // the decimal literal, enclosed by [lo, hi]
    Pi, E,
    Var,     // a symbol: an unknown, a bound variable or a data column (SyntaxNode::var)
    Neg, Add, Sub, Mul, Div, Pow,
    Sqr, Sqrt, Exp, Log, Sin, Cos, Tan, Atan, Abs, Min, Max,
    Range,   // a quantifier's range [a, b]: two constant number expressions
    // Relations between two number expressions: a <= b, a < b, a = b (>= and > are
    // written with the operands swapped).
    Le, Lt, Eq,
    // Sets.
    And, Or, Not,
    // Quantified sets: exists (forall) NAME in [A, B]: S, with a the Range node, b the
    // body S and var the bound variable's index (in the table given to the parse plus
    // the enclosing bound variables).
    Exists, Forall,
};

struct SyntaxNode {
    Syntax kind;
    int a = -1, b = -1;    // operand nodes; -1 when unused
    double lo = 0, hi = 0;  // Number only
    int var = -1;          // Var only: the symbol's index in the table the parse was given
    int column = 1;        // 1-based column where the node's text starts
};

// Nodes in post-order: every operand comes before the node that uses it, and the last
// node is the whole formula, always a set. An operand may be used twice (the middle of
// a chain 1 <= f <= 2).
struct SyntaxTree {
    std::vector<SyntaxNode> nodes;
    int root = -1;  // nodes.size() - 1 after a successful parse
};

struct SyntaxError {
    std::string message;  // names what was expected, and what was found
    int column = 1;       // 1-based, counted in characters (UTF-8)
};

// Parses a whole formula. On failure returns false and fills error with the first
// fault. Linear in the length of text. Each parenthesis, function call, `in [ ]`, unary
// minus, `not` and `^` opens one level of nesting around what it encloses; more than
// kMaxNesting levels is a fault, at the opener of the first level too many.
// The symbols are the unknowns x (index 0) and y (index 1), or those of `symbols`.
bool ParseSyntax(std::string_view text, SyntaxTree& tree, SyntaxError& error);
bool ParseSyntax(std::string_view text, const SymbolTable& symbols, SyntaxTree& tree, SyntaxError& error);

inline constexpr int kMaxNesting = 64;

// The nodes that node k is made of, k last, in their order, as a tree of its own.
SyntaxTree Subtree(const SyntaxTree& tree, int k);

// Whether a node is a set (a relation, a connective or a quantifier) rather than a number.
inline bool IsSet(Syntax k) { return k >= Syntax::Le; }
