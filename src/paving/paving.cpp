#include "paving/paving.h"

#include <algorithm>

#include "paving/separator.h"
#include "set/compile.h"
#include "set/syntax.h"
#if SIVIA_PAVING_THREADS
#include "sivia/parallel_pave.h"
#endif

namespace {

// A node owned by one step; copying the step (one per thread) clones it.
class NodeHandle {
public:
    explicit NodeHandle(const SetNode& node) : node_(node.Clone()) {}
    NodeHandle(const NodeHandle& other) : node_(other.node_->Clone()) {}
    NodeHandle& operator=(const NodeHandle& other) {
        node_ = other.node_->Clone();
        return *this;
    }
    SetNode* operator->() const { return node_.get(); }

private:
    std::unique_ptr<SetNode> node_;
};

struct ProgramTest {
    SetProgram program;  // each thread's own copy
    tbool operator()(const PaveBox& X) { return program.Classify(X); }
    void operator()(const PaveBox& a, const PaveBox& b, tbool& ta, tbool& tb) { program.Classify(a, b, ta, tb); }
};

struct NodeTest {
    NodeHandle node;
    tbool operator()(const PaveBox& X) {
        const rinterval box[2] = {{X.xlo, X.xhi}, {X.ylo, X.yhi}};
        return node->Test(box);
    }
};

// The separator paving of a composition, as a step: each box separated by the node, the
// proven parts emitted as SeparatorStep emits them, and a box whose widest side was
// below eps done, what is left of it undetermined.
struct NodeSeparatorStep {
    NodeHandle node;
    double eps;
    template <class Emit>
    bool operator()(PaveBox& X, Emit& emit) {
        const bool small = WidestSide(X) < eps;
        const rinterval box[2] = {{X.xlo, X.xhi}, {X.ylo, X.yhi}};
        rinterval in[2], out[2];
        node->Separate(box, in, out);
        const SepBox i = IsEmptyBox(in) ? SepBox{Empty(), Empty()} : SepBox{in[0], in[1]};
        const SepBox o = IsEmptyBox(out) ? SepBox{Empty(), Empty()} : SepBox{out[0], out[1]};
        if (!EmitSeparated(X, i, o, emit)) return false;
        if (!small) return true;
        emit(std::as_const(X), tb_maybe);
        return false;
    }
};

class Paver {
public:
    Paver(const PaveOptions& options, LeafSink& sink) : o_(options), emit_{sink, batch_, 0} {}

    void Run(const PaveTarget& set) {
        Choose(set);
        emit_.Flush();
    }

private:
    void Choose(const PaveTarget& set) {
        if (o_.method == PaveMethod::Separator) {
            if (const SetNode* node = set.Node())
                Steps(NodeSeparatorStep{NodeHandle(*node), o_.eps});
            else if (const SetProgram* program = set.Program())
                Steps(SeparatorStep{SetSeparator(*program), o_.eps});
            else  // the ring, as a formula: the separator works on a compiled program
                Steps(SeparatorStep{SetSeparator(ParseSet(kRingFormula).program), o_.eps});
        } else if (o_.threads == 1 || !kThreads) {
            if (const SetNode* node = set.Node())
                PaveSet(o_.box, o_.eps, NodeTest{NodeHandle(*node)}, emit_);
            else if (const SetProgram* program = set.Program())
                PaveSet(o_.box, o_.eps, ProgramTest{*program}, emit_);
            else
                PaveSet(o_.box, o_.eps, RingBoxTest{}, emit_);
        } else if (const SetNode* node = set.Node()) {
            Steps(BisectionStep<NodeTest>{{NodeHandle(*node)}, o_.eps});
        } else if (const SetProgram* program = set.Program()) {
            Steps(BisectionStep<ProgramTest>{{*program}, o_.eps});
        } else {
            Steps(BisectionStep<RingBoxTest>{{}, o_.eps});
        }
    }

#if SIVIA_PAVING_THREADS
    static constexpr bool kThreads = true;
#else
    static constexpr bool kThreads = false;
#endif
    // The leaves gathered and handed on kLeafBatch at a time.
    struct Emit {
        LeafSink& sink;
        PavedLeaf* batch;
        int count;
        void operator()(const PaveBox& X, tbool t) {
            batch[count++] = PavedLeaf{X, t};
            if (count == kLeafBatch) Flush();
        }
        void Flush() {
            const int n = count;
            count = 0;
            if (n > 0) sink.Leaves(std::span<const PavedLeaf>(batch, static_cast<std::size_t>(n)));
        }
    };
    template <class Step>
    void Steps(const Step& step) {
#if SIVIA_PAVING_THREADS
        // By default a paving only a few hundred eps across, a few milliseconds' work,
        // stays on one thread: less than starting the others would cost.
        const double across = WidestSide(o_.box) / o_.eps;
        ParallelPave(o_.box, o_.eps, step, emit_, ParallelOptions{o_.threads > 0 ? o_.threads : across < 1024 ? 1 : 0});
#else
        Step own = step;
        StepPaver().Run(o_.box, own, emit_);
#endif
    }

    const PaveOptions& o_;
    PavedLeaf batch_[kLeafBatch];
    Emit emit_;
};

}  // namespace

PaveTarget PaveTarget::Ring() { return PaveTarget(); }

PaveTarget PaveTarget::Formula(SetProgram program) {
    PaveTarget t;
    t.kind_ = Kind::Formula;
    t.program_ = std::make_shared<const SetProgram>(std::move(program));
    return t;
}

PaveTarget PaveTarget::Composed(std::unique_ptr<SetNode> node) {
    PaveTarget t;
    t.kind_ = Kind::Composed;
    t.node_ = std::shared_ptr<const SetNode>(std::move(node));
    return t;
}

void Pave(const PaveTarget& set, const PaveOptions& options, LeafSink& sink) { Paver(options, sink).Run(set); }

namespace {

bool Quantified(const SyntaxTree& tree, int k) {
    const SyntaxNode& n = tree.nodes[static_cast<std::size_t>(k)];
    if (n.kind == Syntax::Exists || n.kind == Syntax::Forall) return true;
    if (!IsSet(n.kind) || n.kind < Syntax::And) return false;  // a relation holds no set
    return Quantified(tree, n.a) || (n.b >= 0 && Quantified(tree, n.b));
}

// The node of set node k of a parsed formula: a part without quantifiers compiled as one
// program, connectives and quantifiers as nodes over their parts. Null, with error, at a
// fault.
std::unique_ptr<SetNode> Build(const SyntaxTree& tree, int k, SyntaxError& error) {
    const SyntaxNode& n = tree.nodes[static_cast<std::size_t>(k)];
    if (!Quantified(tree, k)) {
        SetProgram program;
        if (!SetCompiler::Compile(Subtree(tree, k), program, error)) return nullptr;
        return FormulaNode(program);
    }
    std::unique_ptr<SetNode> a = Build(tree, n.kind == Syntax::Exists || n.kind == Syntax::Forall ? n.b : n.a, error);
    if (!a) return nullptr;
    if (n.kind == Syntax::Not) return NotNode(std::move(a));
    if (n.kind == Syntax::And || n.kind == Syntax::Or) {
        std::unique_ptr<SetNode> b = Build(tree, n.b, error);
        if (!b) return nullptr;
        std::vector<std::unique_ptr<SetNode>> parts;
        parts.push_back(std::move(a));
        parts.push_back(std::move(b));
        return n.kind == Syntax::And ? AndNode(std::move(parts)) : OrNode(std::move(parts));
    }
    // A quantifier: its range's bounds must be constants, the lower at most the upper.
    const SyntaxNode& range = tree.nodes[static_cast<std::size_t>(n.a)];
    rinterval lo, hi;
    for (const int bound : {range.a, range.b}) {
        if (!SetCompiler::Constant(Subtree(tree, bound), bound == range.a ? lo : hi)) {
            error.message = "expected a constant bound of the range, defined there";
            error.column = tree.nodes[static_cast<std::size_t>(bound)].column;
            return nullptr;
        }
    }
    if (!(lo.lo <= hi.hi)) {
        error.message = "expected a range [A, B] with A <= B";
        error.column = range.column;
        return nullptr;
    }
    // Enclosures of the two bounds: the exact range lies within their hull, and holds
    // every value between them.
    const rinterval whole{lo.lo, hi.hi};
    const rinterval surely = lo.hi <= hi.lo ? rinterval{lo.hi, hi.lo} : Empty();
    if (n.kind == Syntax::Exists) return ExistsNode(std::move(a), n.var, whole, surely);
    return NotNode(ExistsNode(NotNode(std::move(a)), n.var, whole, surely));
}

}  // namespace

bool CompileTarget(std::string_view formula, const SymbolTable& symbols, PaveTarget& set, std::string& error,
                   SyntaxError* given) {
    ParseResult failed;
    SyntaxTree tree;
    SyntaxError fault;
    if (ParseSyntax(formula, symbols, tree, fault)) {
        if (!Quantified(tree, tree.root)) {
            SetProgram program;
            if (SetCompiler::Compile(tree, program, fault)) {
                set = PaveTarget::Formula(std::move(program));
                return true;
            }
        } else if (std::unique_ptr<SetNode> node = Build(tree, tree.root, fault)) {
            set = PaveTarget::Composed(std::move(node));
            return true;
        }
    }
    failed.error = fault.message;
    failed.column = fault.column;
    error = FormatParseError(formula, failed);
    if (given) *given = fault;
    return false;
}
