/*
 * Evaluates a set formula's instructions over a box, narrowing it towards the set and towards the
 * complement. Separate runs the code once, in order: value registers get intervals and definedness
 * flags, truth registers a truth and two boxes. An undecided relation goes to Contract, which
 * pushes its bound back down to the variables along the list the constructor prepared. A
 * quantifier goes to Project, which runs a nested separator with registers of its own, so the
 * outer ones survive. The registers are members overwritten by each call, so one object cannot
 * serve two calls at once.
 */
#include "sivia/projection.h"

#include <algorithm>

#include "set/domain.h"
#include "set/operators.h"
#include "set/relate.h"

namespace {

bool IsRelation(Op op) { return op == Op::Le || op == Op::Lt || op == Op::Eq; }

// One empty component makes the box empty.
bool AnyEmpty(const rinterval* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (IsEmpty(b[i])) return true;
    return false;
}
void Fill(rinterval* to, std::span<const rinterval> X, std::size_t n) { std::copy_n(X.begin(), n, to); }
void MakeEmpty(rinterval* to, std::size_t n) { std::fill_n(to, n, Empty()); }
// to = a ∩ b, or to = hull(a, b), of boxes that may be empty.
void Meet(rinterval* to, const rinterval* a, const rinterval* b, std::size_t n) {
    if (AnyEmpty(a, n) || AnyEmpty(b, n)) return MakeEmpty(to, n);
    for (std::size_t i = 0; i < n; ++i) to[i] = Intersect(a[i], b[i]);
    // Boxes apart in a single component share no point, so the other components are emptied too.
    if (AnyEmpty(to, n)) MakeEmpty(to, n);
}
// An empty box adds nothing to a hull; taken component by component, its non-empty sides would
// still widen the result.
void Join(rinterval* to, const rinterval* a, const rinterval* b, std::size_t n) {
    if (AnyEmpty(a, n)) return void(std::copy_n(b, n, to));
    if (AnyEmpty(b, n)) return void(std::copy_n(a, n, to));
    for (std::size_t i = 0; i < n; ++i) to[i] = Hull(a[i], b[i]);
}

tbool Relation(Op op, const rinterval& a, const rinterval& b, bool defined) {
    switch (op) {
        case Op::Le: return set_eval::Relate<Op::Le>(a, b, defined);
        case Op::Lt: return set_eval::Relate<Op::Lt>(a, b, defined);
        default: return set_eval::Relate<Op::Eq>(a, b, defined);
    }
}

}  // namespace

ProjectionSeparator::ProjectionSeparator(const SetProgram& program) : program_(program) {
    const auto code = program_.Code();
    cones_.resize(code.size());
    std::vector<unsigned char> needed(static_cast<std::size_t>(program_.ValueRegisters()));
    for (std::size_t k = 0; k < code.size(); ++k) {
        // Project looks bodies_ up by the instruction's n, so quantifier instructions must come in
        // the code in the order of their n, from 0.
        if (code[k].op == Op::Exists || code[k].op == Op::Forall)
            bodies_.emplace_back(program_.QuantifierAt(code[k].n).body);
        if (!IsRelation(code[k].op)) continue;
        std::fill(needed.begin(), needed.end(), 0);
        needed[static_cast<std::size_t>(code[k].a)] = needed[static_cast<std::size_t>(code[k].b)] = 1;
        // Walks back from the relation, marking the operands of each instruction it takes. For x²
        // + y <= 1 coded as x, x², y, sum, 1, relation (0 to 5), the list is 4, 3, 2, 1, 0. A mark
        // is not cleared at its writer, so this counts on a value register having one writer.
        for (std::size_t j = k; j-- > 0;) {
            const Instruction& i = code[j];
            if (WritesTruth(i.op) || !needed[static_cast<std::size_t>(i.dst)]) continue;
            cones_[k].push_back(static_cast<int>(j));
            if (i.a >= 0) needed[static_cast<std::size_t>(i.a)] = 1;
            if (i.b >= 0) needed[static_cast<std::size_t>(i.b)] = 1;
        }
    }
    values_.resize(static_cast<std::size_t>(program_.ValueRegisters()));
    back_.resize(values_.size());
    defined_.resize(values_.size());
    truths_.resize(static_cast<std::size_t>(program_.TruthRegisters()));
}

// Needs values_ as Separate's forward pass left them for this same X.
void ProjectionSeparator::Contract(std::span<const rinterval> X, int k, bool complement, rinterval* result) {
    const auto code = program_.Code();
    const Instruction& r = code[static_cast<std::size_t>(k)];
    // Works on a copy: the same relation may be contracted a second time for its complement, and
    // later instructions still read values_.
    std::copy(values_.begin(), values_.end(), back_.begin());
    rinterval* v = back_.data();
    rinterval& a = v[r.a];
    rinterval& b = v[r.b];
    if (!complement && r.op == Op::Eq) {
        a = b = Intersect(a, b);
    } else if (!complement) {  // a <= b, a < b
        // With a = [2, 5] and b = [1, 3], a <= b leaves [2, 3] for both, while the complement
        // below leaves them unchanged. Bounds are closed for strict and non-strict relations
        // alike, so boundary points stay on both sides.
        const rinterval a0 = a;
        a = Intersect(a, rinterval{-kInf, b.hi});
        b = Intersect(b, rinterval{a0.lo, kInf});
    } else {  // a > b, a >= b
        const rinterval a0 = a;
        a = Intersect(a, rinterval{b.lo, kInf});
        b = Intersect(b, rinterval{-kInf, a0.hi});
    }
    if (IsEmpty(a) || IsEmpty(b)) return MakeEmpty(result, dims_);
    Fill(result, X, dims_);
    // Last first, so a result has been narrowed by its users before it narrows its own operands.
    for (int j : cones_[static_cast<std::size_t>(k)]) {
        const Instruction& i = code[static_cast<std::size_t>(j)];
        const rinterval z = v[i.dst];
        if (IsEmpty(z)) return MakeEmpty(result, dims_);
        // Several reads of one variable all narrow the same component.
        if (i.op == Op::Var) {
            result[i.n] = Intersect(result[i.n], z);
            continue;
        }
        // Stands in for an operand the instruction lacks.
        rinterval none = Entire();
        rinterval& p = i.a >= 0 ? v[i.a] : none;
        rinterval& q = i.b >= 0 ? v[i.b] : none;
        if (const auto backward = OperatorOf(i.op).backward) backward(z, p, q, i.n);
    }
    if (AnyEmpty(result, dims_)) MakeEmpty(result, dims_);
}

tbool ProjectionSeparator::Project(std::span<const rinterval> X, int n, rinterval* in, rinterval* out) {
    const Quantifier& q = program_.QuantifierAt(n);
    ProjectionSeparator& body = bodies_[static_cast<std::size_t>(n)];
    const std::size_t var = static_cast<std::size_t>(q.var);
    const double r = kFiner * PieceResolution(X, q.var, q.resolution);
    // As `exists t: S`, a forall as `exists t: not S` with its boxes exchanged: towards the
    // set, the hull of the pieces' (`in`); towards the complement, what every piece within
    // the range keeps of whole segments (`out`).
    MakeEmpty(in, dims_);
    // Starting values that change nothing: empty for the hulls, the whole box for the
    // intersections.
    Fill(out, X, dims_);
    std::vector<rinterval> pieces{q.cover};
    // The bound variable takes index var in the body, so components of X from var on are not
    // passed down.
    std::vector<rinterval> box(X.begin(), X.begin() + static_cast<std::ptrdiff_t>(var));
    box.push_back(q.cover);
    std::vector<rinterval> pin, pout;
    tbool truth = tb_false;
    while (!pieces.empty()) {
        const rinterval piece = pieces.back();
        pieces.pop_back();
        box.back() = piece;
        body.Separate(box, pin, pout);
        if (q.forall) std::swap(pin, pout);
        if (AnyEmpty(pin.data(), var + 1)) continue;  // no point of the set over this piece
        // A piece reaching past the range may hold no admissible t, so it can widen `in` but
        // neither prove the formula nor narrow `out`.
        const bool within = q.within.lo <= piece.lo && piece.hi <= q.within.hi;
        const bool decided = AnyEmpty(pout.data(), var + 1);
        if (decided && within) {
            truth = tb_true;
            break;
        }
        rinterval lower, upper;
        if (SplitPiece(piece, r, lower, upper)) {
            // The point between the halves, as the bisection tries it.
            if (q.within.lo <= lower.hi && lower.hi <= q.within.hi) {
                // A single t that works for the whole of X settles the formula without going
                // through the halves.
                box.back() = {lower.hi, lower.hi};
                body.Separate(box, pin, pout);
                if (AnyEmpty((q.forall ? pin : pout).data(), var + 1)) {
                    truth = tb_true;
                    break;
                }
            }
            // Pushed last, the lower half is taken first.
            pieces.push_back(upper);
            pieces.push_back(lower);
            continue;
        }
        truth = tb_maybe;
        Join(in, in, pin.data(), var);
        if (!within) continue;
        // If the piece is [0, 1] and pout keeps t in [0, 0.75], then t = 0.9 puts the whole of X
        // in the set.
        if (decided || !(pout[var].lo == piece.lo && pout[var].hi == piece.hi)) {
            truth = tb_true;  // every x of X has a t in the piece with (x, t) in the set
            break;
        }
        // An x fails only if it fails over each piece: parts [0, 6] and [4, 10] leave [4, 6].
        // Nothing left means each x has some t.
        Meet(out, out, pout.data(), var);
        if (AnyEmpty(out, var)) {
            truth = tb_true;
            break;
        }
    }
    if (truth == tb_true) {
        Fill(in, X, dims_);
        MakeEmpty(out, dims_);
    } else if (truth == tb_false) {
        MakeEmpty(in, dims_);
        Fill(out, X, dims_);
    } else {
        // The components of the box past the bound variables' are left whole.
        for (std::size_t i = var; i < dims_; ++i) in[i] = X[i];
    }
    if (q.forall) {
        // The loop answered "some t fails", so its boxes and truth are exchanged to answer "every
        // t holds".
        std::swap_ranges(in, in + dims_, out);
        truth = set_eval::Not(truth);
    }
    return truth;
}

tbool ProjectionSeparator::Separate(std::span<const rinterval> X, std::vector<rinterval>& in,
                                    std::vector<rinterval>& out) {
    dims_ = X.size();
    in_.resize(truths_.size() * dims_);
    out_.resize(in_.size());
    const auto code = program_.Code();
    rinterval* v = values_.data();
    unsigned char* d = defined_.data();
    for (const Instruction& i : code) {
        if (!WritesTruth(i.op)) {
            if (i.op == Op::Const || i.op == Op::Var) {
                v[i.dst] = i.op == Op::Const ? i.c : X[static_cast<std::size_t>(i.n)];
                d[i.dst] = 1;
                continue;
            }
            // A unary operator has no second register to read, so a stands in for b.
            const bool unary = OperatorOf(i.op).arity < 2;
            const rinterval& a = v[i.a];
            const rinterval& b = unary ? a : v[i.b];
            // Definedness is inherited: one operand undefined somewhere on X marks everything
            // computed from it.
            d[i.dst] = d[i.a] && (unary || d[i.b]) && DefinedOn(i.op, a, b, i.n);
            v[i.dst] = Apply(i.op, a, b, i.n);
            continue;
        }
        const std::size_t t = static_cast<std::size_t>(i.dst);
        rinterval* ti = &in_[t * dims_];
        rinterval* to = &out_[t * dims_];
        const auto truthIn = [&](int reg) { return &in_[static_cast<std::size_t>(reg) * dims_]; };
        const auto truthOut = [&](int reg) { return &out_[static_cast<std::size_t>(reg) * dims_]; };
        switch (i.op) {
            case Op::And:
                truths_[t] = set_eval::And(truths_[static_cast<std::size_t>(i.a)], truths_[static_cast<std::size_t>(i.b)]);
                Meet(ti, truthIn(i.a), truthIn(i.b), dims_);
                Join(to, truthOut(i.a), truthOut(i.b), dims_);
                break;
            case Op::Or:
                truths_[t] = set_eval::Or(truths_[static_cast<std::size_t>(i.a)], truths_[static_cast<std::size_t>(i.b)]);
                Join(ti, truthIn(i.a), truthIn(i.b), dims_);
                Meet(to, truthOut(i.a), truthOut(i.b), dims_);
                break;
            case Op::Not:
                truths_[t] = set_eval::Not(truths_[static_cast<std::size_t>(i.a)]);
                std::copy_n(truthOut(i.a), dims_, ti);
                std::copy_n(truthIn(i.a), dims_, to);
                break;
            case Op::Exists: case Op::Forall: truths_[t] = Project(X, i.n, ti, to); break;
            default: {  // a relation
                const bool defined = d[i.a] && d[i.b];
                truths_[t] = Relation(i.op, v[i.a], v[i.b], defined);
                if (truths_[t] != tb_maybe) break;
                // The instruction's index is its key in cones_, hence the loop's reference into
                // the code.
                const int k = static_cast<int>(&i - code.data());
                Contract(X, k, false, ti);
                // Where a side is undefined somewhere in X the relation fails there too.
                if (defined && i.op != Op::Eq)
                    Contract(X, k, true, to);
                else
                    Fill(to, X, dims_);
                break;
            }
        }
        // A decided register's boxes are the whole box or nothing, whatever its operands'.
        if (truths_[t] == tb_true) {
            // A relation decided at once has not written its boxes, which may still hold an
            // earlier call's values.
            Fill(ti, X, dims_);
            MakeEmpty(to, dims_);
        } else if (truths_[t] == tb_false) {
            MakeEmpty(ti, dims_);
            Fill(to, X, dims_);
        } else if (AnyEmpty(ti, dims_) || AnyEmpty(to, dims_)) {
            // Two undecided relations with `in` parts [0, 1] and [2, 3] along one axis meet in
            // nothing, so their And is false here.
            truths_[t] = AnyEmpty(ti, dims_) ? tb_false : tb_true;  // proven by the contraction
            if (truths_[t] == tb_true) Fill(ti, X, dims_); else Fill(to, X, dims_);
        }
    }
    const std::size_t result = static_cast<std::size_t>(program_.Result());
    in.assign(in_.begin() + static_cast<std::ptrdiff_t>(result * dims_), in_.begin() + static_cast<std::ptrdiff_t>((result + 1) * dims_));
    out.assign(out_.begin() + static_cast<std::ptrdiff_t>(result * dims_), out_.begin() + static_cast<std::ptrdiff_t>((result + 1) * dims_));
    return truths_[result];
}
