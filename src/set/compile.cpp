#include "compile.h"

#include <bit>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "domain.h"
#include "operators.h"

namespace {

// What a node became: a constant known at compile time, or a register.
struct Slot {
    // value counts only when constant is true, and reg only when it is false.
    bool constant = false;
    rinterval value{0, 0};
    int reg = -1;
};

// Identity of an instruction. The bounds are kept as bit patterns, so 0 and -0 stay separate
// constants.
struct Key {
    Op op;
    int a, b, n;
    std::uint64_t lo, hi;
    bool operator==(const Key&) const = default;
};

std::uint64_t Mix(std::uint64_t h) {  // splitmix64's finaliser
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    return h ^ (h >> 31);
}

struct KeyHash {
    std::size_t operator()(const Key& k) const {
        // Going through 32 bits keeps an absent operand, -1, from sign-extending over the other
        // half of the packed word.
        const auto u = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)); };
        std::uint64_t h = Mix(static_cast<std::uint64_t>(k.op) << 32 | u(k.n));
        h = Mix(h ^ (u(k.a) << 32 | u(k.b)));
        h = Mix(h ^ k.lo);
        return static_cast<std::size_t>(Mix(h ^ k.hi));
    }
};

class Emitter {
public:
    int Emit(Op op, int a = -1, int b = -1, int n = 0, rinterval c = {0, 0}) {
        if (OperatorOf(op).commutes && b < a) std::swap(a, b);
        const Key key{op, a, b, n, std::bit_cast<std::uint64_t>(c.lo), std::bit_cast<std::uint64_t>(c.hi)};
        const auto [it, fresh] = seen_.try_emplace(key, 0);
        if (!fresh) return it->second;
        it->second = WritesTruth(op) ? truths++ : values++;
        std::vector<Instruction>& list = op == Op::Const ? constants : op == Op::Var ? loads : code;
        list.push_back(Instruction{op, it->second, a, b, n, c});
        return it->second;
    }
    int Register(const Slot& s) { return s.constant ? Emit(Op::Const, -1, -1, 0, s.value) : s.reg; }

    // The constants come first, then the loads of the variables, then the rest.
    std::vector<Instruction> constants, loads, code;
    int values = 0, truths = 0;

private:
    std::unordered_map<Key, int, KeyHash> seen_;
};

// What a power node compiles to, given its exponent: an integer point is the exact
// power (1 the base itself, 2 a square), an enclosure that holds an integer but is not a
// point PowNearInt, anything else the real power. False, with the error, for an integer
// beyond the range of int.
bool PowerOf(const Slot& b, Op& op, int& n, SyntaxError& error) {
    n = 0;
    if (!b.constant) return true;
    if (b.value.lo == b.value.hi && std::floor(b.value.lo) == b.value.lo) {
        const double e = b.value.lo;
        if (std::fabs(e) > INT_MAX) {
            error.message = "expected an integer exponent between -" + std::to_string(INT_MAX) + " and " +
                            std::to_string(INT_MAX);
            return false;
        }
        n = static_cast<int>(e);
        op = n == 2 ? Op::Sqr : Op::PowInt;
        if (op == Op::Sqr) n = 0;
    } else if (std::ceil(b.value.lo) <= b.value.hi) {
        // Rounding left the exponent's exact value unknown within an enclosure that
        // holds an integer (0.1*10): it may be that integer.
        op = Op::PowNearInt;
    }
    return true;
}

// A number node's slot: folded where its operands are constants on which it is defined,
// else an instruction.
Slot NumberSlot(Emitter& out, Op op, const Slot& a, const Slot& b, int n) {
    const bool unary = IsUnary(op);
    if (a.constant && (unary || b.constant)) {
        const rinterval bv = unary ? rinterval{0, 0} : b.value;
        if (DefinedOn(op, a.value, bv, n)) return {true, Apply(op, a.value, bv, n), -1};
    }
    Slot s;
    s.reg = unary ? out.Emit(op, out.Register(a), -1, n) : out.Emit(op, out.Register(a), out.Register(b), n);
    return s;
}

}  // namespace

void SetCompiler::Assemble(std::vector<Instruction> code, int firstRun, int values, int truths,
                           SetProgram& program) {
    program.code_ = std::move(code);
    program.firstRun_ = firstRun;
    program.values_.assign(static_cast<std::size_t>(values), rinterval{0, 0});
    program.defined_.assign(static_cast<std::size_t>(values), 0);
    program.truths_.assign(static_cast<std::size_t>(truths), tb_maybe);
    // Constants and the loads are defined everywhere; the constants' values never change.
    program.loads_.clear();
    program.x_ = program.y_ = -1;
    program.variables_ = SymbolTable::kUnknowns;
    for (int k = 0; k < program.firstRun_; ++k) {
        const Instruction& i = program.code_[static_cast<std::size_t>(k)];
        program.values_[static_cast<std::size_t>(i.dst)] = i.c;
        program.defined_[static_cast<std::size_t>(i.dst)] = 1;
        if (i.op != Op::Var) continue;
        if (i.n == 0) program.x_ = i.dst;
        else if (i.n == 1) program.y_ = i.dst;
        else program.loads_.push_back({i.dst, i.n});
        program.variables_ = std::max(program.variables_, i.n + 1);
    }
    program.quick_ = true;
    program.partial_ = false;
    for (const Instruction& i : program.code_) {
        if (!DefinedOn(i.op, Entire(), Entire(), i.n)) program.partial_ = true;
        if (!QuickOp(i.op)) program.quick_ = false;
    }
    // Without partial operations every register is defined everywhere, and the full
    // evaluation leaves these flags alone.
    if (!program.partial_) program.defined_.assign(program.defined_.size(), 1);
    if (program.quick_) {
        program.quickValues_ = program.values_;  // the constants in place
        program.quickTruths_ = program.truths_;
        program.PrepareLanes();
    }
}

namespace {

// Fills each node's slot, in order, emitting the instructions into out; false with the
// error at the first fault.
bool Lower(const SyntaxTree& tree, Emitter& out, std::vector<Slot>& slots, SyntaxError& error) {
    slots.assign(tree.nodes.size(), Slot{});
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const SyntaxNode& node = tree.nodes[i];
        Slot& s = slots[i];
        const Slot none;
        const Slot& a = node.a >= 0 ? slots[static_cast<std::size_t>(node.a)] : none;
        const Slot& b = node.b >= 0 ? slots[static_cast<std::size_t>(node.b)] : none;
        switch (node.kind) {
            case Syntax::Number: s = {true, {node.lo, node.hi}, -1}; continue;
            case Syntax::Pi: s = {true, Pi(), -1}; continue;
            case Syntax::E: s = {true, E(), -1}; continue;
            case Syntax::Var: s.reg = out.Emit(Op::Var, -1, -1, node.var); continue;
            case Syntax::Not: s.reg = out.Emit(Op::Not, a.reg); continue;
            case Syntax::Le: case Syntax::Lt: case Syntax::Eq:
                s.reg = out.Emit(OperatorOf(node.kind)->op, out.Register(a), out.Register(b));
                continue;
            case Syntax::And: case Syntax::Or: s.reg = out.Emit(OperatorOf(node.kind)->op, a.reg, b.reg); continue;
            case Syntax::Range: continue;  // read by the quantifier, if it is compiled
            case Syntax::Exists: case Syntax::Forall:
                error.message = "expected a set without 'exists' or 'forall' here: a quantified set is paved as a "
                                "composition of sets (CompileTarget)";
                error.column = node.column;
                return false;
            default: break;
        }
        Op op = OperatorOf(node.kind)->op;
        int n = 0;
        if (op == Op::Pow) {
            if (!PowerOf(b, op, n, error)) {
                error.column = tree.nodes[static_cast<std::size_t>(node.b)].column;
                return false;
            }
            if (op == Op::PowInt && n == 1) {
                s = a;
                continue;
            }
        }
        s = NumberSlot(out, op, a, b, n);
    }
    return true;
}

}  // namespace

bool SetCompiler::Constant(const SyntaxTree& tree, rinterval& value) {
    Emitter out;
    std::vector<Slot> slots;
    SyntaxError error;
    if (!Lower(tree, out, slots, error) || !slots[static_cast<std::size_t>(tree.root)].constant) return false;
    value = slots[static_cast<std::size_t>(tree.root)].value;
    return true;
}

bool SetCompiler::Compile(const SyntaxTree& tree, SetProgram& program, SyntaxError& error) {
    Emitter out;
    std::vector<Slot> slots;
    if (!Lower(tree, out, slots, error)) return false;
    std::vector<Instruction> code = std::move(out.constants);
    code.insert(code.end(), out.loads.begin(), out.loads.end());
    code.insert(code.end(), out.code.begin(), out.code.end());
    const int firstRun = static_cast<int>(code.size() - out.code.size());
    program.result_ = slots[static_cast<std::size_t>(tree.root)].reg;  // before Assemble: the lanes' code needs it
    Assemble(std::move(code), firstRun, out.values, out.truths, program);
    return true;
}
