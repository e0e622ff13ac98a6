/*
 * Writes set formulas and boxes as text from a stream of draws, paves them, and compares the
 * decided leaves with a reference, point by point. Writer builds a formula by recursion, keeping
 * earlier subexpressions and power bases so that later parts can repeat them. CheckPavings sends
 * the formula through PaveFormula once per method, keeps a sample of the leaves and puts seven
 * points of each to the reference. It does not parse the formula into the reference itself, so
 * that has to come first. Results add up in the caller's DifferentialCount over many calls.
 */
#include "set/differential.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

namespace {

template <std::size_t N>
std::string_view OneOf(Choices& c, const std::array<std::string_view, N>& list) {
    // Each entry is equally likely, so a repeated entry weighs more: " <= " stands twice among the
    // six relations and comes up one time in three.
    return list[c.Pick(static_cast<unsigned>(N))];
}

constexpr std::array<std::string_view, 12> kConstants{"0", "1", "2", "3", "0.1", "0.5", "0.25", "1.5", "0.3", "2.5",
                                                      "pi", "e"};
constexpr std::array<std::string_view, 8> kIntegerExponents{"3", "5", "4", "-1", "-2", "0", "2", "(4/2)"};
// Real exponents, some a hair off an integer: 2.0000000000000001 is enclosed by [2, 2 + ulp].
constexpr std::array<std::string_view, 7> kRealExponents{"0.5", "1.5", "2.0000000000000001", "1.9999999999999999",
                                                         "3.0000000000000004", "y", "(x + 1)"};
constexpr std::array<std::string_view, 9> kFunctions{"sqr", "sqrt", "exp", "log", "sin", "cos", "tan", "atan", "abs"};
constexpr std::array<std::string_view, 6> kRelations{" <= ", " < ", " >= ", " > ", " <= ", " = "};

class Writer {
public:
    explicit Writer(Choices& c) : c_(c) {}

    std::string Set(int depth) {
        // At depth 0 nothing is drawn and a relation is written, which ends the recursion.
        // Otherwise two draws in ten give a relation and three in ten (7, 8, 9) a Shape.
        switch (depth <= 0 ? 0 : c_.Pick(10)) {
            case 0: case 1: return Relation(2);
            case 2: return "not (" + Set(depth - 1) + ")";
            case 3: return "(" + Set(depth - 1) + ") and (" + Set(depth - 1) + ")";
            case 4: return "(" + Set(depth - 1) + ") or (" + Set(depth - 1) + ")";
            case 5: return Below() + " <= " + Number(2) + (c_.Pick(2) ? " < " : " <= ") + Above();
            case 6: return Number(2) + " in [" + Below() + ", " + Above() + "]";
            default: return Shape();
        }
    }

private:
    // What the compiler shares: one pair of operands in both orders, several integer powers
    // of one base, an exponent next to an integer on a base of either sign; and a domain
    // edge across the box, where the separator bounds the points with a side undefined.
    std::string Shape() {
        // Drawn once, before the switch, so that a shape can write the very same operand text
        // twice. With a = x, b = y, " - " and 0.5, case 0 gives "(x) - (y) <= 0.5 and (y) - (x) <=
        // 0.5".
        const std::string a = Number(1), b = Number(1);
        switch (c_.Pick(4)) {
            case 3: return c_.Pick(3) ? Edge(a, b) : "not (" + Edge(a, b) + ")";
            case 0: {
                const std::string_view op = OneOf(c_, std::array<std::string_view, 4>{" - ", " / ", " - ", " ^ "});
                const std::string c = Signed();
                return "(" + a + ")" + std::string(op) + "(" + b + ") <= " + c + " and (" + b + ")" +
                       std::string(op) + "(" + a + ") <= " + c;
            }
            case 1: {
                const std::string_view j = OneOf(c_, kIntegerExponents), k = OneOf(c_, kIntegerExponents);
                // The first Base call may store a, and the second may then pick it. For the first
                // power of a formula the list is empty, so both calls return a and the two powers
                // surely share a base.
                const std::string p = "(" + Base(a) + ")^" + std::string(j), q = "(" + Base(a) + ")^" + std::string(k);
                return c_.Pick(2) ? p + " + " + q + std::string(OneOf(c_, kRelations)) + Number(1)
                                  : p + std::string(OneOf(c_, kRelations)) + q + " + " + Signed();
            }
            default:
                return "(" + a + ")^" + std::string(OneOf(c_, kRealExponents)) + std::string(OneOf(c_, kRelations)) +
                       b;
        }
    }

    // b compared with an operation defined only in part, of an operand that changes sign
    // in most boxes.
    std::string Edge(const std::string& a, const std::string& b) {
        // The outer parentheses let the text follow a function name or take an exponent directly.
        // With 0.5 and x it is "(0.5 - x)", or "(0.5 - sqr(x))", which changes sign near x = 0.707
        // and -0.707.
        const std::string across = "(" + Signed() + " - " + (c_.Pick(2) ? "sqr(" + a + ")" : a) + ")";
        std::string edge;
        switch (c_.Pick(6)) {
            case 0: edge = "sqrt" + across; break;
            case 1: edge = "log" + across; break;
            case 2: edge = "tan(2 * " + a + ")"; break;
            case 3: edge = "1 / " + across; break;
            case 4: edge = across + "^-1"; break;
            default: edge = across + "^" + std::string(OneOf(c_, std::array<std::string_view, 2>{"0.5", "1.5"}));
        }
        const std::string_view relation = OneOf(c_, kRelations);
        return c_.Pick(2) ? b + std::string(relation) + edge : edge + std::string(relation) + b;
    }

    std::string Relation(int depth) {
        const std::string left = Number(depth);
        const std::string right = c_.Pick(2) ? Signed() : Number(depth - 1);
        return left + std::string(OneOf(c_, kRelations)) + right;
    }

    std::string Signed() {
        const std::string k(OneOf(c_, kConstants));
        return c_.Pick(3) == 0 ? "-" + k : k;
    }

    // The ends of a chain or an `in`, most often in order.
    std::string Below() { return c_.Pick(4) ? "-" + std::string(OneOf(c_, kConstants)) : Signed(); }
    // A minus sign needs Signed (one in four) and then its own one in three, so it appears in one
    // draw of twelve. Below has one in five draws of six, so ends out of order remain possible.
    std::string Above() { return c_.Pick(4) ? std::string(OneOf(c_, kConstants)) : Signed(); }

    std::string Atom() {
        switch (c_.Pick(6)) {
            case 0: case 1: return "x";
            case 2: case 3: return "y";
            default: return std::string(OneOf(c_, kConstants));
        }
    }

    std::string Number(int depth) {
        // The depth test comes first, so no draw is spent at depth 0.
        if (depth <= 0 || c_.Pick(5) == 0) return Atom();
        // A stored text is returned whole whatever depth is left, so a formula can nest deeper
        // than its starting depth. The empty test guards the index.
        if (!pool_.empty() && c_.Pick(4) == 0) return pool_[c_.Pick(static_cast<unsigned>(pool_.size()))];
        std::string e;
        const std::string a = Number(depth - 1);
        switch (c_.Pick(10)) {
            case 0: e = "(" + a + " + " + Number(depth - 1) + ")"; break;
            case 1: e = "(" + a + " * " + Number(depth - 1) + ")"; break;
            case 2: e = "(" + a + " / " + Number(depth - 1) + ")"; break;
            case 3: e = "-" + a; break;
            // The parentheses make the exponent apply to the whole base: "-x" becomes "(-x)^3".
            case 4: e = "(" + Base(a) + ")^" + std::string(OneOf(c_, kIntegerExponents)); break;
            case 5: e = "(" + Base(a) + ")^" + std::string(OneOf(c_, kRealExponents)); break;
            case 6: e = std::string(OneOf(c_, kFunctions)) + "(" + a + ")"; break;
            case 7: e = (c_.Pick(2) ? "min(" : "max(") + a + ", " + Number(depth - 1) + ")"; break;
            default: {  // a - b now, b - a for a later reuse
                const std::string b = Number(depth - 1);
                e = "(" + a + " - " + b + ")";
                // Stored before e itself: for a = x and b = 0.5 the result is "(x - 0.5)", but
                // "(0.5 - x)" enters the pool first. With 15 entries held, only the swapped form
                // still fits.
                Remember("(" + b + " - " + a + ")");
            }
        }
        Remember(e);
        return e;
    }

    // A power's base: half the time one that an earlier power had, so that a formula
    // holds several powers of one base.
    std::string Base(const std::string& fresh) {
        if (!bases_.empty() && c_.Pick(2)) return bases_[c_.Pick(static_cast<unsigned>(bases_.size()))];
        // After four entries new bases are still returned but no longer stored. Duplicates are
        // kept, which makes that base likelier to come back.
        if (bases_.size() < 4) bases_.push_back(fresh);
        return fresh;
    }

    void Remember(const std::string& e) {
        // The first 16 texts stay for the whole formula; later ones are dropped, not swapped in.
        if (pool_.size() < 16) pool_.push_back(e);
    }

    Choices& c_;
    std::vector<std::string> pool_;   // subexpressions written so far, to repeat
    std::vector<std::string> bases_;  // the bases of the powers written so far
};

std::string Show(const PaveBox& b) {
    // 17 significant digits give back the exact double. A number takes at most 24 characters, so
    // four of them and the punctuation fit well within 160.
    char s[160];
    std::snprintf(s, sizeof s, "[%.17g, %.17g] x [%.17g, %.17g]", b.xlo, b.xhi, b.ylo, b.yhi);
    return s;
}

}  // namespace

// A fresh Writer per call keeps the pool and the bases from leaking into the next formula.
std::string WriteFormula(Choices& choices) { return Writer(choices).Set(2); }

PaveBox WriteBox(Choices& choices) {
    constexpr std::array<double, 4> kHalfSides{0.5, 1, 2, 3};
    // The cast comes before the subtraction because an unsigned draw below 16 would wrap. Centres
    // run from -2 to 2 in steps of 1/8: a draw of 20 gives 0.5, and with half side 3 the interval
    // is [-2.5, 3.5].
    const double cx = (static_cast<double>(choices.Pick(33)) - 16) / 8, cy = (static_cast<double>(choices.Pick(33)) - 16) / 8;
    const double hx = kHalfSides[choices.Pick(4)], hy = kHalfSides[choices.Pick(4)];
    return {cx - hx, cx + hx, cy - hy, cy + hy};
}

bool PaveFormula(const std::string& formula, const PaveBox& box, double eps, PaveMethod method,
                 const ReferenceLeafSink& leaf, std::string& error) {
    SetOptions options;
    options.formula = formula;
    options.box = box;
    options.eps = eps;
    options.method = method;
    // The sink in CheckPavings changes its sample, counter and generator without a lock, so leaves
    // must not arrive from several threads at once.
    options.threads = 1;
    options.given = true;
    std::optional<SetPaving> paving = CompileSetPaving(options, error);
    if (!paving) return false;
    paving->Run(leaf);
    return true;
}

void CheckPavings(ReferenceSet& reference, const std::string& formula, const PaveBox& box, double eps,
                  int maxLeaves, std::uint64_t seed, DifferentialCount& count) {
    // One generator serves the leaf sampling and the random points of both methods, so adding or
    // removing a draw shifts all that follow.
    std::mt19937_64 rng(seed);
    for (const PaveMethod method : {PaveMethod::Bisection, PaveMethod::Separator}) {
        std::vector<std::pair<PaveBox, bool>> decided;  // a sample of maxLeaves, each kept alike
        long seen = 0;
        std::string error;
        const bool paved = PaveFormula(formula, box, eps, method, [&](const PaveBox& b, tbool t) {
            if (t == tb_maybe) return;
            // Reservoir sampling: the first maxLeaves leaves fill the list, then leaf number seen
            // + 1 replaces a random slot if k falls below maxLeaves. With maxLeaves 400, the
            // 1000th leaf draws k from 0 to 999 and enters 40% of the time.
            if (static_cast<long>(decided.size()) < maxLeaves)
                decided.emplace_back(b, t == tb_true);
            else if (const auto k = static_cast<long>(rng() % static_cast<std::uint64_t>(seen + 1)); k < maxLeaves)
                decided[static_cast<std::size_t>(k)] = {b, t == tb_true};
            // Counts decided leaves only, and after the draw, so the modulus seen + 1 includes the
            // current leaf and is never zero.
            ++seen;
        }, error);
        // Leaves the whole function, so a refusal by the first method also skips the second.
        if (!paved) return;
        ++count.pavings;
        const char* name = method == PaveMethod::Bisection ? "bisection" : "separator";
        for (const auto& [b, inside] : decided) {
            ++count.leaves;
            std::uniform_real_distribution<double> ux(b.xlo, b.xhi), uy(b.ylo, b.yhi);
            // Corners belong to the leaf, so its verdict must hold on the boundary too. A braced
            // list is evaluated left to right, which fixes the order of the four random draws.
            const double points[7][2] = {{b.xlo, b.ylo}, {b.xlo, b.yhi}, {b.xhi, b.ylo}, {b.xhi, b.yhi},
                                         {PaveMid(b.xlo, b.xhi), PaveMid(b.ylo, b.yhi)}, {ux(rng), uy(rng)},
                                         {ux(rng), uy(rng)}};
            for (const auto& [x, y] : points) {
                ++count.points;
                const Membership m = reference.At(x, y);
                // An undecided point is tallied, never taken as a fault.
                if (m == Membership::CannotTell) {
                    ++count.cannotTell;
                } else if ((m == Membership::In) != inside && count.faults.size() < 5) {
                    char point[80];
                    std::snprintf(point, sizeof point, "(%.17g, %.17g)", x, y);
                    count.faults.push_back(std::string(name) + ": the " + (inside ? "inside" : "outside") + " leaf " +
                                           Show(b) + " holds " + point + ", " + (inside ? "not in" : "in") +
                                           " the set by the reference\n  formula: " + formula + "\n  box " +
                                           Show(box) + ", eps " + std::to_string(eps));
                    // One fault per leaf is enough, and the next leaf follows. Once five faults
                    // are held, a mismatch neither records nor breaks, and the leaf's other points
                    // are still counted.
                    break;
                }
            }
        }
    }
}
