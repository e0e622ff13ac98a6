#pragma once
// Pavings checked against the reference (set/reference.h): random formulas on random
// boxes, paved by bisection and by the separator; every sampled point of a leaf called
// inside must be in the set by the reference, and every one of a leaf called outside out
// of it. Shared by the differential test and its fuzz target.
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/set_options.h"
#include "set/reference.h"

// Where the writer's choices come from: Pick(n) is in [0, n).
class Choices {
public:
    virtual ~Choices() = default;
    virtual unsigned Pick(unsigned n) = 0;
};

class RandomChoices : public Choices {
public:
    explicit RandomChoices(std::uint64_t seed) : rng_(seed) {}
    unsigned Pick(unsigned n) override { return n == 0 ? 0 : static_cast<unsigned>(rng_() % n); }

private:
    std::mt19937_64 rng_;
};

// A formula of the whole language (+ - * / ^ with integer and real exponents, unary -,
// every function, every relation, chains, `in`, and, or, not, pi, e, decimals), written
// so that the compiler's sharing is exercised: subexpressions repeated, operands repeated
// in swapped order, several integer powers of one base, exponents a hair off an integer.
std::string WriteFormula(Choices& choices);
// A box of the plane about the origin's neighbourhood, sides 1 to 6.
PaveBox WriteBox(Choices& choices);

using ReferenceLeafSink = std::function<void(const PaveBox&, tbool)>;
// The paving of formula over box at eps by method, one thread, each leaf to `leaf`; false
// (and `error` says why) when the formula is refused. The one place the check reaches the
// pavers.
bool PaveFormula(const std::string& formula, const PaveBox& box, double eps, PaveMethod method,
                 const ReferenceLeafSink& leaf, std::string& error);

struct DifferentialCount {
    long pavings = 0;     // formulas paved, per method
    long leaves = 0;      // decided leaves checked
    long points = 0;      // sampled points of those
    long cannotTell = 0;  // of those, the reference could not decide
    std::vector<std::string> faults;  // the first few, each with what shows it
};

// Paves formula on box at eps by both methods and checks at most maxLeaves decided leaves
// of each (its corners, its centre and two random points); the reference has parsed
// formula. Formulas the paver refuses are not counted.
void CheckPavings(ReferenceSet& reference, const std::string& formula, const PaveBox& box, double eps,
                  int maxLeaves, std::uint64_t seed, DifferentialCount& count);
