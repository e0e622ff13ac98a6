#include "set/reference.h"

#include <mpfr.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <utility>
#include <vector>

#include "set/syntax.h"

namespace {

using Fn1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// How the reference computes a node.
enum class Form : unsigned char {
    Literal, Pi, E, Variable,
    Rising,  // by f, non-decreasing: f(lo) and f(hi) rounded outwards, within its domain
    Swing,   // by f with |f'| <= 1 and values in [-1, 1]: f(lo) widened by the width
    Tangent,
    Negate, Absolute, Square,
    Sum, Difference, Product, Quotient, Least, Greatest,
    Power,   // the exact power for a constant integer exponent, else the real power
    AtMost, Below, Equal,  // relations: false where a side is undefined
    Both, Either, Opposite,
    Span,         // a quantifier's range: its bounds are its operands, read by the quantifier
    Some, Every,  // exists, forall: the reference's own bisection of the bound variable
};
enum class Edge : unsigned char { None, NotNegative, Positive };  // Rising's domain

struct Meaning {
    Form form;
    Fn1 f = nullptr;
    Edge edge = Edge::None;
    int variable = -1;  // Variable, Some, Every: the symbol's index, 0 for x, 1 for y
};

// What a node of the parse tree means: the one place that reads a node's kind.
Meaning MeaningOf(const SyntaxNode& n) {
    switch (n.kind) {
        case Syntax::Number: return {Form::Literal};
        case Syntax::Pi: return {Form::Pi};
        case Syntax::E: return {Form::E};
        case Syntax::Var: return {Form::Variable, nullptr, Edge::None, n.var};
        case Syntax::Range: return {Form::Span};
        case Syntax::Exists: return {Form::Some, nullptr, Edge::None, n.var};
        case Syntax::Forall: return {Form::Every, nullptr, Edge::None, n.var};
        case Syntax::Sqrt: return {Form::Rising, mpfr_sqrt, Edge::NotNegative};
        case Syntax::Log: return {Form::Rising, mpfr_log, Edge::Positive};
        case Syntax::Exp: return {Form::Rising, mpfr_exp};
        case Syntax::Atan: return {Form::Rising, mpfr_atan};
        case Syntax::Sin: return {Form::Swing, mpfr_sin};
        case Syntax::Cos: return {Form::Swing, mpfr_cos};
        case Syntax::Tan: return {Form::Tangent};
        case Syntax::Neg: return {Form::Negate};
        case Syntax::Abs: return {Form::Absolute};
        case Syntax::Sqr: return {Form::Square};
        case Syntax::Add: return {Form::Sum};
        case Syntax::Sub: return {Form::Difference};
        case Syntax::Mul: return {Form::Product};
        case Syntax::Div: return {Form::Quotient};
        case Syntax::Min: return {Form::Least};
        case Syntax::Max: return {Form::Greatest};
        case Syntax::Pow: return {Form::Power};
        case Syntax::Le: return {Form::AtMost};
        case Syntax::Lt: return {Form::Below};
        case Syntax::Eq: return {Form::Equal};
        case Syntax::And: return {Form::Both};
        case Syntax::Or: return {Form::Either};
        case Syntax::Not: return {Form::Opposite};
    }
    return {Form::Opposite};
}

bool IsBinary(Form f) { return f >= Form::Sum && f <= Form::Power; }

// A closed interval of reals with kReferenceBits-bit bounds.
struct Bounds {
    mpfr_t lo, hi;
    Bounds() {
        mpfr_init2(lo, kReferenceBits);
        mpfr_init2(hi, kReferenceBits);
    }
    ~Bounds() {
        mpfr_clear(lo);
        mpfr_clear(hi);
    }
    Bounds(const Bounds&) = delete;
    Bounds& operator=(const Bounds&) = delete;
    bool Point() const { return mpfr_equal_p(lo, hi) != 0; }
    bool HoldsZero() const { return mpfr_sgn(lo) <= 0 && mpfr_sgn(hi) >= 0; }
    bool IsZero() const { return mpfr_zero_p(lo) && mpfr_zero_p(hi); }
    void Set(const Bounds& o) {
        mpfr_set(lo, o.lo, MPFR_RNDD);
        mpfr_set(hi, o.hi, MPFR_RNDU);
    }
};

// A number node at a point: its value lies in v; or the formula is undefined there; or
// the reference cannot tell which.
enum class State : unsigned char { Defined, Undefined, Unknown };

struct Value {
    State state = State::Defined;
    Bounds v;
    Membership truth = Membership::CannotTell;  // set nodes
};

// r = f(a) for a non-decreasing f defined on all of a.
void Rising(Bounds& r, const Bounds& a, Fn1 f) {
    f(r.lo, a.lo, MPFR_RNDD);
    f(r.hi, a.hi, MPFR_RNDU);
}

Membership Kleene(bool in, bool out) { return in ? Membership::In : out ? Membership::Out : Membership::CannotTell; }

}  // namespace

struct ReferenceSet::Impl {
    std::string text;
    SyntaxTree tree;
    std::vector<Meaning> meaning;
    std::vector<unsigned char> constant;  // no variable below: evaluated once, at Parse
    std::vector<Value> values;
    Bounds t1, t2;  // scratch
    double vars[2] = {0, 0};
    // The bound variables' pieces, by symbol index (the first two unused), and for each node
    // that starts a quantifier's body, the quantifier (else -1).
    std::vector<std::unique_ptr<Bounds>> bound;
    std::vector<int> bodyAt;
    static constexpr long kEvaluations = 20000;
    long evaluationsLeft = kEvaluations;
    double enclosing = 0;  // the widest piece of the quantifiers whose body is being run

    // Evaluates nodes [first, last), each quantifier's body only through the quantifier.
    void Run(std::size_t first, std::size_t last);
    Membership Quantify(std::size_t q);

    void Literal(std::size_t i);
    void Node(std::size_t i);
    State Number(const Meaning& m, Bounds& r, const Value& a, const Value& b);
    State Arithmetic(Form form, Bounds& r, const Bounds& a, const Bounds& b);
    State Elementary(const Meaning& m, Bounds& r, const Bounds& a);
    State Power(Bounds& r, const Bounds& a, const Bounds& b, bool constantExponent);
    State PowInt(Bounds& r, const Bounds& a, long n);
    void Products(Bounds& r, const Bounds& a, const Bounds& b, bool divide);
    void Lipschitz(Bounds& r, const Bounds& a, Fn1 f);
    Membership Relation(Form form, const Value& a, const Value& b) const;
};

// The decimal as written, from the node's column: [lo, hi] (the parser's enclosure) when
// the text there cannot be read.
void ReferenceSet::Impl::Literal(std::size_t i) {
    const SyntaxNode& n = tree.nodes[i];
    Bounds& r = values[i].v;
    std::size_t p = 0;  // the byte where character n.column starts
    for (int column = 1; p < text.size() && column < n.column;)
        if (++p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80) ++column;
    std::size_t q = p;
    const auto digits = [&] {
        while (q < text.size() && text[q] >= '0' && text[q] <= '9') ++q;
    };
    digits();
    if (q < text.size() && text[q] == '.') ++q, digits();
    if (q < text.size() && (text[q] == 'e' || text[q] == 'E')) {
        ++q;
        if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
        digits();
    }
    const std::string s = text.substr(p, q - p);
    const bool read = !s.empty() && mpfr_set_str(r.lo, s.c_str(), 10, MPFR_RNDD) == 0 &&
                      mpfr_set_str(r.hi, s.c_str(), 10, MPFR_RNDU) == 0 && mpfr_cmp_d(r.lo, n.lo) >= 0 &&
                      mpfr_cmp_d(r.hi, n.hi) <= 0;
    if (!read) {
        mpfr_set_d(r.lo, n.lo, MPFR_RNDD);
        mpfr_set_d(r.hi, n.hi, MPFR_RNDU);
    }
}

void ReferenceSet::Impl::Products(Bounds& r, const Bounds& a, const Bounds& b, bool divide) {
    const auto op = divide ? mpfr_div : mpfr_mul;
    bool first = true;
    for (mpfr_srcptr u : {a.lo, a.hi})
        for (mpfr_srcptr w : {b.lo, b.hi}) {
            op(t1.lo, u, w, MPFR_RNDD);
            op(t1.hi, u, w, MPFR_RNDU);
            if (mpfr_nan_p(t1.lo) || mpfr_nan_p(t1.hi)) {  // 0 * inf after an overflow: no bound
                mpfr_set_nan(r.lo);
                return;
            }
            if (first || mpfr_less_p(t1.lo, r.lo)) mpfr_set(r.lo, t1.lo, MPFR_RNDD);
            if (first || mpfr_greater_p(t1.hi, r.hi)) mpfr_set(r.hi, t1.hi, MPFR_RNDU);
            first = false;
        }
}

// f over a, for f with |f'| <= 1 and values in [-1, 1]: f(a.lo) widened by a's width.
void ReferenceSet::Impl::Lipschitz(Bounds& r, const Bounds& a, Fn1 f) {
    mpfr_sub(t1.hi, a.hi, a.lo, MPFR_RNDU);
    f(r.lo, a.lo, MPFR_RNDD);
    f(r.hi, a.lo, MPFR_RNDU);
    mpfr_sub(r.lo, r.lo, t1.hi, MPFR_RNDD);
    mpfr_add(r.hi, r.hi, t1.hi, MPFR_RNDU);
    if (mpfr_cmp_si(r.lo, -1) < 0) mpfr_set_si(r.lo, -1, MPFR_RNDD);
    if (mpfr_cmp_si(r.hi, 1) > 0) mpfr_set_si(r.hi, 1, MPFR_RNDU);
}

State ReferenceSet::Impl::PowInt(Bounds& r, const Bounds& a, long n) {
    if (n == 0) {
        mpfr_set_si(r.lo, 1, MPFR_RNDD);
        mpfr_set_si(r.hi, 1, MPFR_RNDU);
        return State::Defined;
    }
    if (n < 0 && a.HoldsZero()) return a.IsZero() ? State::Undefined : State::Unknown;
    // Monotone on a, or (an even power over 0) least at 0.
    mpfr_pow_si(r.lo, a.lo, n, MPFR_RNDD);
    mpfr_pow_si(t1.lo, a.hi, n, MPFR_RNDD);
    mpfr_pow_si(r.hi, a.lo, n, MPFR_RNDU);
    mpfr_pow_si(t1.hi, a.hi, n, MPFR_RNDU);
    mpfr_min(r.lo, r.lo, t1.lo, MPFR_RNDD);
    mpfr_max(r.hi, r.hi, t1.hi, MPFR_RNDU);
    if (n % 2 == 0 && a.HoldsZero()) mpfr_set_zero(r.lo, 1);
    return State::Defined;
}

// a^b: the exact power for a constant exponent that is an integer, else the real power
// (a > 0, or a = 0 with b > 0).
State ReferenceSet::Impl::Power(Bounds& r, const Bounds& a, const Bounds& b, bool constantExponent) {
    if (constantExponent) {
        if (b.Point() && mpfr_integer_p(b.lo) && mpfr_fits_slong_p(b.lo, MPFR_RNDN))
            return PowInt(r, a, mpfr_get_si(b.lo, MPFR_RNDN));
        mpfr_ceil(t2.lo, b.lo);
        const bool mayBeInteger = mpfr_lessequal_p(t2.lo, b.hi);
        if (mayBeInteger && mpfr_sgn(a.lo) <= 0) return State::Unknown;  // exact power or real?
    }
    if (mpfr_sgn(a.hi) < 0) return State::Undefined;
    if (a.IsZero()) {
        if (mpfr_sgn(b.lo) > 0) {
            mpfr_set_zero(r.lo, 1);
            mpfr_set_zero(r.hi, 1);
            return State::Defined;
        }
        return mpfr_sgn(b.hi) <= 0 ? State::Undefined : State::Unknown;
    }
    if (mpfr_sgn(a.lo) <= 0) return State::Unknown;
    // exp(b log a)
    Rising(t2, a, mpfr_log);
    Products(r, t2, b, false);
    t2.Set(r);
    Rising(r, t2, mpfr_exp);
    return State::Defined;
}

State ReferenceSet::Impl::Arithmetic(Form form, Bounds& r, const Bounds& a, const Bounds& b) {
    switch (form) {
        case Form::Sum:
            mpfr_add(r.lo, a.lo, b.lo, MPFR_RNDD);
            mpfr_add(r.hi, a.hi, b.hi, MPFR_RNDU);
            return State::Defined;
        case Form::Difference:
            mpfr_sub(r.lo, a.lo, b.hi, MPFR_RNDD);
            mpfr_sub(r.hi, a.hi, b.lo, MPFR_RNDU);
            return State::Defined;
        case Form::Product: Products(r, a, b, false); return State::Defined;
        case Form::Quotient:
            if (b.HoldsZero()) return b.IsZero() ? State::Undefined : State::Unknown;
            Products(r, a, b, true);
            return State::Defined;
        case Form::Least:
            mpfr_min(r.lo, a.lo, b.lo, MPFR_RNDD);
            mpfr_min(r.hi, a.hi, b.hi, MPFR_RNDU);
            return State::Defined;
        default:  // Greatest
            mpfr_max(r.lo, a.lo, b.lo, MPFR_RNDD);
            mpfr_max(r.hi, a.hi, b.hi, MPFR_RNDU);
            return State::Defined;
    }
}

State ReferenceSet::Impl::Elementary(const Meaning& m, Bounds& r, const Bounds& a) {
    switch (m.form) {
        case Form::Negate:
            mpfr_neg(r.lo, a.hi, MPFR_RNDD);
            mpfr_neg(r.hi, a.lo, MPFR_RNDU);
            return State::Defined;
        case Form::Square: return PowInt(r, a, 2);
        case Form::Rising:
            if (m.edge != Edge::None) {  // sqrt needs a >= 0, log a > 0
                const bool strict = m.edge == Edge::Positive;
                const auto beyond = [strict](mpfr_srcptr v) { return strict ? mpfr_sgn(v) <= 0 : mpfr_sgn(v) < 0; };
                if (beyond(a.hi)) return State::Undefined;
                if (beyond(a.lo)) return State::Unknown;
            }
            Rising(r, a, m.f);
            return State::Defined;
        case Form::Swing: Lipschitz(r, a, m.f); return State::Defined;
        case Form::Tangent:
            Lipschitz(t2, a, mpfr_cos);  // a pole where the cosine may be 0
            if (t2.HoldsZero()) return State::Unknown;
            Rising(r, a, mpfr_tan);
            return State::Defined;
        default:  // Absolute
            if (mpfr_sgn(a.lo) >= 0) {
                r.Set(a);
            } else if (mpfr_sgn(a.hi) <= 0) {
                mpfr_neg(r.lo, a.hi, MPFR_RNDD);
                mpfr_neg(r.hi, a.lo, MPFR_RNDU);
            } else {
                mpfr_set_zero(r.lo, 1);
                mpfr_neg(r.hi, a.lo, MPFR_RNDU);
                mpfr_max(r.hi, r.hi, a.hi, MPFR_RNDU);
            }
            return State::Defined;
    }
}

// An undefined operand makes the node undefined; else an undecided one leaves it undecided.
State ReferenceSet::Impl::Number(const Meaning& m, Bounds& r, const Value& a, const Value& b) {
    switch (m.form) {
        case Form::Pi:
            mpfr_const_pi(r.lo, MPFR_RNDD);
            mpfr_const_pi(r.hi, MPFR_RNDU);
            return State::Defined;
        case Form::E:
            mpfr_set_si(t1.lo, 1, MPFR_RNDN);
            mpfr_exp(r.lo, t1.lo, MPFR_RNDD);
            mpfr_exp(r.hi, t1.lo, MPFR_RNDU);
            return State::Defined;
        case Form::Variable:
            if (m.variable >= 2) {
                r.Set(*bound[static_cast<std::size_t>(m.variable)]);
                return State::Defined;
            }
            mpfr_set_d(r.lo, vars[m.variable], MPFR_RNDD);  // exact
            mpfr_set_d(r.hi, vars[m.variable], MPFR_RNDU);
            return State::Defined;
        default: break;
    }
    const bool binary = IsBinary(m.form);
    if (a.state == State::Undefined || (binary && b.state == State::Undefined)) return State::Undefined;
    if (a.state == State::Unknown || (binary && b.state == State::Unknown)) return State::Unknown;
    if (!binary) return Elementary(m, r, a.v);
    return m.form == Form::Power ? Power(r, a.v, b.v, false) : Arithmetic(m.form, r, a.v, b.v);
}

// False where a side is undefined.
Membership ReferenceSet::Impl::Relation(Form form, const Value& a, const Value& b) const {
    if (a.state == State::Undefined || b.state == State::Undefined) return Membership::Out;
    if (a.state == State::Unknown || b.state == State::Unknown) return Membership::CannotTell;
    const Bounds &u = a.v, &w = b.v;
    switch (form) {
        case Form::AtMost: return Kleene(mpfr_lessequal_p(u.hi, w.lo), mpfr_greater_p(u.lo, w.hi));
        case Form::Below: return Kleene(mpfr_less_p(u.hi, w.lo), mpfr_greaterequal_p(u.lo, w.hi));
        default:  // Equal
            return Kleene(u.Point() && w.Point() && mpfr_equal_p(u.lo, w.lo),
                          mpfr_less_p(u.hi, w.lo) || mpfr_less_p(w.hi, u.lo));
    }
}

void ReferenceSet::Impl::Node(std::size_t i) {
    const SyntaxNode& n = tree.nodes[i];
    const Meaning& m = meaning[i];
    Value& r = values[i];
    static const Value none;
    const Value& a = n.a >= 0 ? values[static_cast<std::size_t>(n.a)] : none;
    const Value& b = n.b >= 0 ? values[static_cast<std::size_t>(n.b)] : none;
    const auto in = [](const Value& v) { return v.truth == Membership::In; };
    const auto out = [](const Value& v) { return v.truth == Membership::Out; };
    switch (m.form) {
        case Form::Literal: Literal(i); return;
        case Form::AtMost: case Form::Below: case Form::Equal: r.truth = Relation(m.form, a, b); return;
        case Form::Both: r.truth = Kleene(in(a) && in(b), out(a) || out(b)); return;
        case Form::Either: r.truth = Kleene(in(a) || in(b), out(a) && out(b)); return;
        case Form::Opposite: r.truth = Kleene(out(a), in(a)); return;
        case Form::Span: return;
        case Form::Some: case Form::Every: r.truth = Quantify(i); return;
        case Form::Power:
            if (constant[static_cast<std::size_t>(n.b)] && a.state == State::Defined && b.state == State::Defined) {
                r.state = Power(r.v, a.v, b.v, true);
                break;
            }
            [[fallthrough]];
        default: r.state = Number(m, r.v, a, b);
    }
    // An overflow to infinity, then inf - inf or 0 * inf: no bound to trust.
    if (r.state == State::Defined && (mpfr_nan_p(r.v.lo) || mpfr_nan_p(r.v.hi))) r.state = State::Unknown;
}

void ReferenceSet::Impl::Run(std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
        // A body of a quantifier within [first, last): on to the quantifier. (The body being
        // run starts at first, and its quantifier is last.)
        if (bodyAt[i] >= 0 && static_cast<std::size_t>(bodyAt[i]) < last) i = static_cast<std::size_t>(bodyAt[i]);
        if (!constant[i]) Node(i);
    }
}

// `exists t in [A, B]: S` at the point: In when S is In over some piece of [A, B] that lies
// surely within it, Out when S is Out over every piece of a cover of it; pieces split while
// S cannot tell, down to 2^-18 of the range and to the width of the enclosing quantifiers'
// pieces, within kEvaluations of the bodies for the point (shared by nested quantifiers).
// forall t: S is not exists t: not S.
Membership ReferenceSet::Impl::Quantify(std::size_t q) {
    const SyntaxNode& n = tree.nodes[q];
    const bool every = n.kind == Syntax::Forall;
    const SyntaxNode& range = tree.nodes[static_cast<std::size_t>(n.a)];
    const Value& a = values[static_cast<std::size_t>(range.a)];
    const Value& b = values[static_cast<std::size_t>(range.b)];
    if (a.state != State::Defined || b.state != State::Defined) return Membership::CannotTell;
    Bounds& t = *bound[static_cast<std::size_t>(n.var)];
    Bounds width;
    mpfr_sub(width.lo, b.v.hi, a.v.lo, MPFR_RNDU);
    mpfr_mul_2si(width.lo, width.lo, -18, MPFR_RNDU);
    if (mpfr_cmp_d(width.lo, enclosing) < 0) mpfr_set_d(width.lo, enclosing, MPFR_RNDU);
    const double outer = enclosing;
    std::vector<std::unique_ptr<Bounds>> pieces;
    pieces.push_back(std::make_unique<Bounds>());
    mpfr_set(pieces.back()->lo, a.v.lo, MPFR_RNDD);
    mpfr_set(pieces.back()->hi, b.v.hi, MPFR_RNDU);
    bool open = false;
    while (!pieces.empty()) {
        const std::unique_ptr<Bounds> piece = std::move(pieces.back());
        pieces.pop_back();
        t.Set(*piece);
        mpfr_sub(t1.hi, piece->hi, piece->lo, MPFR_RNDU);
        enclosing = std::max(outer, mpfr_get_d(t1.hi, MPFR_RNDU));
        Run(static_cast<std::size_t>(n.a + 1), q);
        enclosing = outer;
        Membership m = values[static_cast<std::size_t>(n.b)].truth;
        if (every) m = m == Membership::In ? Membership::Out : m == Membership::Out ? Membership::In : m;
        if (m == Membership::Out) continue;
        const bool within = mpfr_lessequal_p(a.v.hi, piece->lo) && mpfr_lessequal_p(piece->hi, b.v.lo);
        if (m == Membership::In && within) return every ? Membership::Out : Membership::In;
        mpfr_sub(t1.hi, piece->hi, piece->lo, MPFR_RNDU);
        if (--evaluationsLeft < 0 || mpfr_lessequal_p(t1.hi, width.lo)) {
            open = true;
            continue;
        }
        auto upper = std::make_unique<Bounds>();
        mpfr_add(upper->lo, piece->lo, piece->hi, MPFR_RNDN);
        mpfr_mul_2si(upper->lo, upper->lo, -1, MPFR_RNDN);
        mpfr_set(upper->hi, piece->hi, MPFR_RNDN);
        mpfr_set(piece->hi, upper->lo, MPFR_RNDN);
        pieces.push_back(std::move(upper));
        pieces.push_back(std::make_unique<Bounds>());
        pieces.back()->Set(*piece);
    }
    if (open) return Membership::CannotTell;
    return every ? Membership::In : Membership::Out;
}

ReferenceSet::ReferenceSet() : impl_(std::make_unique<Impl>()) {}
ReferenceSet::~ReferenceSet() = default;
ReferenceSet::ReferenceSet(ReferenceSet&&) noexcept = default;
ReferenceSet& ReferenceSet::operator=(ReferenceSet&&) noexcept = default;

bool ReferenceSet::Parse(std::string_view text, std::string& error) {
    Impl& s = *impl_;
    SyntaxError fault;
    s.text = std::string(text);
    if (!ParseSyntax(text, s.tree, fault)) {
        error = "column " + std::to_string(fault.column) + ": " + fault.message;
        return false;
    }
    const std::size_t count = s.tree.nodes.size();
    s.bodyAt.assign(count, -1);
    for (std::size_t q = 0; q < count; ++q) {
        const SyntaxNode& n = s.tree.nodes[q];
        if (n.kind != Syntax::Exists && n.kind != Syntax::Forall) continue;
        s.bodyAt[static_cast<std::size_t>(n.a + 1)] = static_cast<int>(q);  // after the range
        while (static_cast<int>(s.bound.size()) <= n.var) s.bound.push_back(std::make_unique<Bounds>());
    }
    s.meaning.clear();
    s.constant.assign(count, 1);
    s.values = std::vector<Value>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const SyntaxNode& n = s.tree.nodes[i];
        s.meaning.push_back(MeaningOf(n));
        const bool below = (n.a < 0 || s.constant[static_cast<std::size_t>(n.a)]) &&
                           (n.b < 0 || s.constant[static_cast<std::size_t>(n.b)]);
        const Form form = s.meaning[i].form;
        s.constant[i] = form != Form::Variable && form != Form::Some && form != Form::Every && below;
        if (s.constant[i]) s.Node(i);
    }
    return true;
}

Membership ReferenceSet::At(double x, double y) {
    Impl& s = *impl_;
    s.vars[0] = x;
    s.vars[1] = y;
    s.evaluationsLeft = Impl::kEvaluations;
    s.Run(0, s.tree.nodes.size());
    return s.values[static_cast<std::size_t>(s.tree.root)].truth;
}
