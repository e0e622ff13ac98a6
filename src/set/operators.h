#pragma once
// The operator table: one entry per operator, function, relation and connective of the
// set language, read by the parser (names, arity), the compiler (sharing, constant
// folding), the evaluations (forward kernels, domains, quick kernels), the separator
// (backward operators, derivatives), and checked against the help, the manual pages and
// the fuzz dictionary by the tests. Adding a function: its Syntax and Op values (the same
// place in each enum), one entry here, and its kernels (docs/development.md).
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

#include "backward.h"
#include "doubles.h"
#include "set.h"
#include "syntax.h"

namespace ops {

// a^b for PowNearInt: the real power over a >= 0, and over a <= 0 the hull of a^k for
// every integer k in b (all reals where b holds more than a few, or one beyond int), so
// that it encloses the power whichever number b stands for.
inline rinterval PowNearInt(const rinterval& a, const rinterval& b) {
    rinterval r = Pow(a, b);  // over a >= 0; empty where a holds nothing >= 0
    const rinterval negative = Intersect(a, rinterval{-kInf, 0});
    if (IsEmpty(negative)) return r;
    const double first = std::ceil(b.lo), last = std::floor(b.hi);
    constexpr double kIntMax = 2147483647.0;
    if (!(last - first < 8) || !(std::fabs(first) <= kIntMax && std::fabs(last) <= kIntMax)) return Entire();
    for (double k = first; k <= last; ++k) {
        const rinterval p = Pow(negative, static_cast<int>(k));
        r = IsEmpty(r) ? p : Hull(r, p);
    }
    return r;
}

// 2a, exactly (an overflow goes to the infinity on its own side).
inline rinterval Twice(const rinterval& a) { return IsEmpty(a) ? a : rinterval{2 * a.lo, 2 * a.hi}; }

}  // namespace ops

// What one entry holds. The kernels take the operands a (and b; a again for unary
// operations) and n, PowInt's exponent.
struct Operator {
    Op op;
    Syntax syntax;          // the parse tree's node for it (Syntax::Number where none)
    std::string_view name;  // a function's name as written ("sqrt"), or the operator's token
    int arity;              // operands: 1 or 2 (0 for constants and variables)
    bool function;          // written name(a) or name(a, b); otherwise an operator
    // Sharing: equal instructions are computed once. The key of an instruction is always
    // (op, a, b, n, c): n tells x^3 from x^5, c one constant from another. An operation
    // that commutes is keyed with its operands in order, so a*b and b*a are one.
    bool commutes;
    // The enclosure of the result over the points of a (and b) where it is defined.
    rinterval (*forward)(const rinterval& a, const rinterval& b, int n);
    // Whether it is defined at every point of a (and b); nullptr: everywhere.
    bool (*defined)(const rinterval& a, const rinterval& b, int n);
    // The quick passes' kernel, rounded to nearest (nullptr: the quick passes do not take
    // programs with it), and whether its bounds round (else they are exact and the outer
    // pass needs no step outwards).
    rinterval (*nearest)(const rinterval& a, const rinterval& b);
    bool rounds;
    // The backward operator (backward.h): a and b narrowed to the values that can give a
    // result in z. nullptr: none, the operands stay.
    void (*backward)(const rinterval& z, rinterval& a, rinterval& b, int n);
    // The partial derivatives with respect to a and b over the box, given the operands and
    // the result z there; where there is a kink, the hull of the one-sided ones. nullptr:
    // not differentiable here (the mean-value form does not apply).
    void (*derivative)(const rinterval& a, const rinterval& b, const rinterval& z, int n, rinterval& fa,
                       rinterval& fb);
    // For an operation defined only in part: a and b narrowed to hulls of the values where
    // it is undefined (closures: sqrt's operand to a <= 0), so that the separator can bound
    // where a formula fails for want of a value. nullptr: defined everywhere.
    void (*undefined)(rinterval& a, rinterval& b, int n) = nullptr;
};

namespace ops {

// Quick kernels: nearest-rounded bounds, inline, with no error terms. A lower (upper)
// bound that came out NaN, from inf - inf, is unbounded; a product 0 * inf counts as 0.
inline double Lower(double v) { return v == v ? v : -kInf; }
inline double Upper(double v) { return v == v ? v : kInf; }
inline double Product(double a, double b) {
    const double p = a * b;
    return p == p ? p : 0.0;
}
inline double Least(double a, double b) { return b < a ? b : a; }
inline double Most(double a, double b) { return b > a ? b : a; }

inline constexpr rinterval kZero{0, 0}, kOne{1, 1};

// The derivatives of min and max: 1 for the operand surely taken, 0 for the other, [0, 1]
// for both where either may be.
inline void Selects(bool takesA, bool takesB, rinterval& fa, rinterval& fb) {
    fa = takesA ? kOne : takesB ? kZero : rinterval{0, 1};
    fb = takesB ? kOne : takesA ? kZero : rinterval{0, 1};
}

using F = rinterval (*)(const rinterval&, const rinterval&, int);

// The entries, in the order of Op.
inline constexpr std::array<Operator, static_cast<std::size_t>(Op::Not) + 1> kTable{{
    {Op::Const, Syntax::Number, "", 0, false, false, [](const rinterval& a, const rinterval&, int) { return a; },
     nullptr, [](const rinterval& a, const rinterval&) { return a; }, false, nullptr,
     [](const rinterval&, const rinterval&, const rinterval&, int, rinterval& fa, rinterval& fb) { fa = fb = kZero; }},
    {Op::Var, Syntax::Var, "", 0, false, false, [](const rinterval& a, const rinterval&, int) { return a; }, nullptr,
     [](const rinterval& a, const rinterval&) { return a; }, false, nullptr, nullptr},
    {Op::Neg, Syntax::Neg, "-", 1, false, false, [](const rinterval& a, const rinterval&, int) { return -a; }, nullptr,
     [](const rinterval& a, const rinterval&) { return rinterval{-a.hi, -a.lo}; }, false,
     [](const rinterval& z, rinterval& a, rinterval&, int) { BackwardNeg(z, a); },
     [](const rinterval&, const rinterval&, const rinterval&, int, rinterval& fa, rinterval&) { fa = -kOne; }},
    {Op::Add, Syntax::Add, "+", 2, false, true, [](const rinterval& a, const rinterval& b, int) { return a + b; },
     nullptr, [](const rinterval& a, const rinterval& b) { return rinterval{Lower(a.lo + b.lo), Upper(a.hi + b.hi)}; },
     true, [](const rinterval& z, rinterval& a, rinterval& b, int) { BackwardAdd(z, a, b); },
     [](const rinterval&, const rinterval&, const rinterval&, int, rinterval& fa, rinterval& fb) { fa = fb = kOne; }},
    {Op::Sub, Syntax::Sub, "-", 2, false, false, [](const rinterval& a, const rinterval& b, int) { return a - b; },
     nullptr, [](const rinterval& a, const rinterval& b) { return rinterval{Lower(a.lo - b.hi), Upper(a.hi - b.lo)}; },
     true, [](const rinterval& z, rinterval& a, rinterval& b, int) { BackwardSub(z, a, b); },
     [](const rinterval&, const rinterval&, const rinterval&, int, rinterval& fa, rinterval& fb) {
         fa = kOne;
         fb = -kOne;
     }},
    {Op::Mul, Syntax::Mul, "*", 2, false, true, [](const rinterval& a, const rinterval& b, int) { return a * b; },
     nullptr,
     [](const rinterval& a, const rinterval& b) {
         const double p = Product(a.lo, b.lo), q = Product(a.lo, b.hi);
         const double r = Product(a.hi, b.lo), s = Product(a.hi, b.hi);
         return rinterval{Least(Least(p, q), Least(r, s)), Most(Most(p, q), Most(r, s))};
     },
     true, [](const rinterval& z, rinterval& a, rinterval& b, int) { BackwardMul(z, a, b); },
     [](const rinterval& a, const rinterval& b, const rinterval&, int, rinterval& fa, rinterval& fb) {
         fa = b;
         fb = a;
     }},
    {Op::Div, Syntax::Div, "/", 2, false, false, [](const rinterval& a, const rinterval& b, int) { return a / b; },
     [](const rinterval&, const rinterval& b, int) { return b.lo > 0 || b.hi < 0; }, nullptr, false,
     [](const rinterval& z, rinterval& a, rinterval& b, int) { BackwardDiv(z, a, b); },
     [](const rinterval&, const rinterval& b, const rinterval& z, int, rinterval& fa, rinterval& fb) {
         fa = kOne / b;
         fb = -(z / b);
     },
     [](rinterval&, rinterval& b, int) { UndefinedAtZero(b); }},
    {Op::Sqr, Syntax::Sqr, "sqr", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Sqr(a); },
     nullptr,
     [](const rinterval& a, const rinterval&) {
         const double l = a.lo * a.lo, h = a.hi * a.hi;
         if (a.lo >= 0) return rinterval{l, h};
         if (a.hi <= 0) return rinterval{h, l};
         return rinterval{0, Most(l, h)};
     },
     true, [](const rinterval& z, rinterval& a, rinterval&, int) { BackwardSqr(z, a); },
     [](const rinterval& a, const rinterval&, const rinterval&, int, rinterval& fa, rinterval&) { fa = Twice(a); }},
    {Op::PowInt, Syntax::Number, "", 1, false, false,
     [](const rinterval& a, const rinterval&, int n) { return Pow(a, n); },
     [](const rinterval& a, const rinterval&, int n) { return n >= 0 || a.lo > 0 || a.hi < 0; }, nullptr, false,
     [](const rinterval& z, rinterval& a, rinterval&, int n) { BackwardPowInt(z, a, n); },
     [](const rinterval& a, const rinterval&, const rinterval&, int n, rinterval& fa, rinterval&) {
         fa = Point(static_cast<double>(n)) * Pow(a, n - 1);
     },
     [](rinterval& a, rinterval&, int n) {
         if (n < 0) UndefinedAtZero(a);
         else a = Empty();
     }},
    {Op::Pow, Syntax::Pow, "^", 2, false, false, [](const rinterval& a, const rinterval& b, int) { return Pow(a, b); },
     [](const rinterval& a, const rinterval& b, int) { return a.lo > 0 || (a.lo >= 0 && b.lo > 0); }, nullptr, false,
     [](const rinterval& z, rinterval& a, rinterval& b, int) { BackwardPow(z, a, b); },
     [](const rinterval& a, const rinterval& b, const rinterval& z, int, rinterval& fa, rinterval& fb) {
         fa = a.lo > 0 ? b * Pow(a, b - kOne) : Entire();
         fb = a.lo > 0 ? z * Log(a) : Entire();
     },
     [](rinterval& a, rinterval&, int) { UndefinedAtNonPositive(a); }},
    // Defined, and so the real power, only where a > 0.
    {Op::PowNearInt, Syntax::Number, "", 2, false, false,
     [](const rinterval& a, const rinterval& b, int) { return PowNearInt(a, b); },
     [](const rinterval& a, const rinterval& b, int) { return a.lo > 0 || (a.lo >= 0 && b.lo > 0); }, nullptr, false,
     nullptr,
     [](const rinterval& a, const rinterval& b, const rinterval& z, int, rinterval& fa, rinterval& fb) {
         fa = a.lo > 0 ? b * Pow(a, b - kOne) : Entire();
         fb = a.lo > 0 ? z * Log(a) : Entire();
     },
     [](rinterval& a, rinterval&, int) { UndefinedAtNonPositive(a); }},
    {Op::Sqrt, Syntax::Sqrt, "sqrt", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Sqrt(a); },
     [](const rinterval& a, const rinterval&, int) { return a.lo >= 0; }, nullptr, false,
     [](const rinterval& z, rinterval& a, rinterval&, int) { BackwardSqrt(z, a); },
     [](const rinterval&, const rinterval&, const rinterval& z, int, rinterval& fa, rinterval&) {
         fa = kOne / Twice(z);  // 2 z exact: z is at most sqrt(DBL_MAX)
     },
     [](rinterval& a, rinterval&, int) { UndefinedAtNonPositive(a); }},
    {Op::Exp, Syntax::Exp, "exp", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Exp(a); },
     nullptr, nullptr, false, [](const rinterval& z, rinterval& a, rinterval&, int) { BackwardExp(z, a); },
     [](const rinterval&, const rinterval&, const rinterval& z, int, rinterval& fa, rinterval&) { fa = z; }},
    {Op::Log, Syntax::Log, "log", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Log(a); },
     [](const rinterval& a, const rinterval&, int) { return a.lo > 0; }, nullptr, false,
     [](const rinterval& z, rinterval& a, rinterval&, int) { BackwardLog(z, a); },
     [](const rinterval& a, const rinterval&, const rinterval&, int, rinterval& fa, rinterval&) { fa = kOne / a; },
     [](rinterval& a, rinterval&, int) { UndefinedAtNonPositive(a); }},
    {Op::Sin, Syntax::Sin, "sin", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Sin(a); },
     nullptr, nullptr, false, nullptr,
     [](const rinterval& a, const rinterval&, const rinterval&, int, rinterval& fa, rinterval&) { fa = Cos(a); }},
    {Op::Cos, Syntax::Cos, "cos", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Cos(a); },
     nullptr, nullptr, false, nullptr,
     [](const rinterval& a, const rinterval&, const rinterval&, int, rinterval& fa, rinterval&) { fa = -Sin(a); }},
    {Op::Tan, Syntax::Tan, "tan", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Tan(a); },
     [](const rinterval& a, const rinterval&, int) { return TanPoleFree(a); }, nullptr, false,
     [](const rinterval& z, rinterval& a, rinterval&, int) { BackwardTan(z, a); },
     [](const rinterval&, const rinterval&, const rinterval& z, int, rinterval& fa, rinterval&) { fa = kOne + Sqr(z); },
     [](rinterval& a, rinterval&, int) { UndefinedAtPoles(a); }},
    {Op::Atan, Syntax::Atan, "atan", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Atan(a); },
     nullptr, nullptr, false, [](const rinterval& z, rinterval& a, rinterval&, int) { BackwardAtan(z, a); },
     [](const rinterval& a, const rinterval&, const rinterval&, int, rinterval& fa, rinterval&) {
         fa = kOne / (kOne + Sqr(a));
     }},
    {Op::Abs, Syntax::Abs, "abs", 1, true, false, [](const rinterval& a, const rinterval&, int) { return Abs(a); },
     nullptr,
     [](const rinterval& a, const rinterval&) {
         if (a.lo >= 0) return a;
         if (a.hi <= 0) return rinterval{-a.hi, -a.lo};
         return rinterval{0, Most(-a.lo, a.hi)};
     },
     false, [](const rinterval& z, rinterval& a, rinterval&, int) { BackwardAbs(z, a); },
     [](const rinterval& a, const rinterval&, const rinterval&, int, rinterval& fa, rinterval&) {
         fa = a.lo >= 0 ? kOne : a.hi <= 0 ? -kOne : rinterval{-1, 1};
     }},
    {Op::Min, Syntax::Min, "min", 2, true, true, [](const rinterval& a, const rinterval& b, int) { return Min(a, b); },
     nullptr, [](const rinterval& a, const rinterval& b) { return rinterval{Least(a.lo, b.lo), Least(a.hi, b.hi)}; },
     false, [](const rinterval& z, rinterval& a, rinterval& b, int) { BackwardMin(z, a, b); },
     [](const rinterval& a, const rinterval& b, const rinterval&, int, rinterval& fa, rinterval& fb) {
         Selects(a.hi < b.lo, b.hi < a.lo, fa, fb);
     }},
    {Op::Max, Syntax::Max, "max", 2, true, true, [](const rinterval& a, const rinterval& b, int) { return Max(a, b); },
     nullptr, [](const rinterval& a, const rinterval& b) { return rinterval{Most(a.lo, b.lo), Most(a.hi, b.hi)}; },
     false, [](const rinterval& z, rinterval& a, rinterval& b, int) { BackwardMax(z, a, b); },
     [](const rinterval& a, const rinterval& b, const rinterval&, int, rinterval& fa, rinterval& fb) {
         Selects(b.hi < a.lo, a.hi < b.lo, fa, fb);
     }},
    // Relations and connectives: no number kernels; the evaluations and the separator
    // treat them by their op.
    {Op::Le, Syntax::Le, "<=", 2, false, false, nullptr, nullptr, nullptr, false, nullptr, nullptr},
    {Op::Lt, Syntax::Lt, "<", 2, false, false, nullptr, nullptr, nullptr, false, nullptr, nullptr},
    {Op::Eq, Syntax::Eq, "=", 2, false, true, nullptr, nullptr, nullptr, false, nullptr, nullptr},
    {Op::And, Syntax::And, "and", 2, false, true, nullptr, nullptr, nullptr, false, nullptr, nullptr},
    {Op::Or, Syntax::Or, "or", 2, false, true, nullptr, nullptr, nullptr, false, nullptr, nullptr},
    {Op::Not, Syntax::Not, "not", 1, false, false, nullptr, nullptr, nullptr, false, nullptr, nullptr},
}};

}  // namespace ops

// The entry of op.
constexpr const Operator& OperatorOf(Op op) { return ops::kTable[static_cast<std::size_t>(op)]; }

// The entry whose parse-tree node is `kind`, or nullptr (Number, Pi, E).
const Operator* OperatorOf(Syntax kind);

// The function called `name`, or nullptr.
const Operator* FunctionNamed(std::string_view name);

// The functions' names as a list for messages and help: "sqr, sqrt, ..., min or max".
std::string FunctionList();

// Whether op's entry is at its place in the table, for every op: checked at compile time.
constexpr bool TableInOrder() {
    for (std::size_t i = 0; i < ops::kTable.size(); ++i)
        if (static_cast<std::size_t>(ops::kTable[i].op) != i) return false;
    return true;
}
static_assert(TableInOrder(), "the operator table lists the operations in the order of Op");
