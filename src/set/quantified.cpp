/*
 * Keeps the quantifier list behind an owning pointer and decides one quantifier over the current
 * box by searching its variable's range. Quantify extends that box by one piece at a time, has the
 * body classify it, and bisects what stays undecided until SplitPiece refuses. The body is itself
 * a SetProgram, so SetResolution recurses to reach nested quantifiers.
 */
#include "quantified.h"

#include <algorithm>
#include <cmath>

#include "relate.h"

Quantifiers::Quantifiers() : list_(std::make_unique<std::vector<Quantifier>>()) {}
Quantifiers::Quantifiers(const Quantifiers& other) : list_(std::make_unique<std::vector<Quantifier>>(*other.list_)) {}
Quantifiers::Quantifiers(Quantifiers&& other) noexcept : list_(std::move(other.list_)) {
    // The source gets a fresh empty list, since copying from it dereferences the pointer.
    other.list_ = std::make_unique<std::vector<Quantifier>>();
}
Quantifiers& Quantifiers::operator=(const Quantifiers& other) {
    if (this != &other) *list_ = *other.list_;
    return *this;
}
Quantifiers& Quantifiers::operator=(Quantifiers&& other) noexcept {
    std::swap(list_, other.list_);
    return *this;
}
Quantifiers::~Quantifiers() = default;

bool SetProgram::HasQuantifiers() const { return !quantifiers_.list().empty(); }

const Quantifier& SetProgram::QuantifierAt(int n) const {
    return quantifiers_.list()[static_cast<std::size_t>(n)];
}

void SetProgram::SetResolution(double resolution) {
    for (Quantifier& q : quantifiers_.list()) {
        q.resolution = resolution;
        q.body.SetResolution(resolution);
    }
}

bool SplitPiece(const rinterval& p, double r, rinterval& lower, rinterval& upper) {
    if (!(p.hi - p.lo > r)) return false;
    const double m = 0.5 * p.lo + 0.5 * p.hi;
    // Between adjacent doubles the midpoint rounds to an end; splitting there would return the
    // same piece forever.
    if (!(p.lo < m && m < p.hi)) return false;
    lower = {p.lo, m};
    upper = {m, p.hi};
    return true;
}

double PieceResolution(std::span<const rinterval> X, int var, double eps) {
    double r = eps;
    // Sides 0.5 and 0.02 with eps 0.01 give 0.5; with var 0 the result is eps.
    for (int i = 0; i < var; ++i) r = std::max(r, X[static_cast<std::size_t>(i)].hi - X[static_cast<std::size_t>(i)].lo);
    return r;
}

tbool SetProgram::Quantify(int n) const {
    Quantifier& q = quantifiers_.list()[static_cast<std::size_t>(n)];
    const std::span<const rinterval> X = box_;
    const double r = PieceResolution(X, q.var, q.resolution);
    q.box.assign(X.begin(), X.begin() + q.var);
    q.box.push_back(q.cover);
    q.pieces.assign(1, q.cover);
    // Decides `exists t: S` over the pieces, or `exists t: not S` for a forall.
    bool open = false;
    while (!q.pieces.empty()) {
        const rinterval piece = q.pieces.back();
        q.pieces.pop_back();
        q.box.back() = piece;
        tbool t = q.body.Classify(q.box);
        if (q.forall) t = set_eval::Not(t);
        if (t == tb_false) continue;
        // A true piece reaching outside within proves nothing yet: with within [0.1, 0.9], [0, 1]
        // goes on to be split.
        if (t == tb_true && q.within.lo <= piece.lo && piece.hi <= q.within.hi)
            return q.forall ? tb_false : tb_true;
        rinterval lower, upper;
        if (!SplitPiece(piece, r, lower, upper)) {
            open = true;
            continue;
        }
        // The point where the piece splits is a piece too, often a witness at once.
        if (q.within.lo <= lower.hi && lower.hi <= q.within.hi) {
            q.box.back() = {lower.hi, lower.hi};
            const tbool m = q.body.Classify(q.box);
            // m is not negated, so it is already the quantifier's answer; any other verdict is
            // dropped, as both halves still contain the point.
            if (m == (q.forall ? tb_false : tb_true)) return m;
        }
        // Upper goes first so that pop_back takes lower next.
        q.pieces.push_back(upper);
        q.pieces.push_back(lower);
    }
    // The body's registers are its own, and the box the caller's: the run goes on.
    box_ = X;
    if (open) return tb_maybe;
    return q.forall ? tb_true : tb_false;
}
