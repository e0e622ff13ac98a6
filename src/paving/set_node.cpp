#include "paving/set_node.h"

#include <algorithm>
#include <optional>

#include "box/pave_box.h"
#include "paving/hc4.h"
#include "paving/separator.h"

bool IsEmptyBox(std::span<const rinterval> box) {
    for (const rinterval& c : box)
        if (IsEmpty(c)) return true;
    return false;
}

void MeetInto(std::span<rinterval> a, std::span<const rinterval> b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = Intersect(a[i], b[i]);
}

void JoinInto(std::span<rinterval> a, std::span<const rinterval> b) {
    if (IsEmptyBox(b)) return;
    if (IsEmptyBox(a)) {
        std::copy(b.begin(), b.end(), a.begin());
        return;
    }
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = Hull(a[i], b[i]);
}

tbool SetNode::Test(std::span<const rinterval> box) { return IsEmptyBox(box) ? tb_false : tb_maybe; }

void SetNode::Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) {
    std::copy(box.begin(), box.end(), in.begin());
    std::copy(box.begin(), box.end(), out.begin());
}

std::unique_ptr<SetNode> SetNode::Clone() const { return std::make_unique<SetNode>(); }

namespace {

// in and out from a test's answer alone.
void SeparateByTest(tbool t, std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) {
    std::copy(box.begin(), box.end(), in.begin());
    std::copy(box.begin(), box.end(), out.begin());
    if (t == tb_true) out[0] = Empty();
    if (t == tb_false) in[0] = Empty();
}

class Formula final : public SetNode {
public:
    explicit Formula(const SetProgram& program) : program_(program), separator_(program), contractor_(program) {}
    tbool Test(std::span<const rinterval> box) override { return program_.Classify(box); }
    void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) override {
        if (IsEmptyBox(box) || box.size() < static_cast<std::size_t>(program_.Variables())) {
            SeparateByTest(Test(box), box, in, out);
            return;
        }
        if (program_.Variables() > 2) {  // the unknowns and the other variables it reads, alike
            contractor_.Separate(box, in, out);
            return;
        }
        // The unknowns contracted, over the values of the other variables in the box.
        separator_.SetOthers(box.subspan(2));
        SepBox i, o;
        separator_.Separate(PaveBox{box[0].lo, box[0].hi, box[1].lo, box[1].hi}, i, o);
        std::copy(box.begin(), box.end(), in.begin());
        std::copy(box.begin(), box.end(), out.begin());
        in[0] = i.x;
        in[1] = i.y;
        out[0] = o.x;
        out[1] = o.y;
    }
    std::unique_ptr<SetNode> Clone() const override { return std::make_unique<Formula>(program_); }

private:
    SetProgram program_;
    SetSeparator separator_;
    Hc4Contractor contractor_;
};

// What the nodes over parts share: the parts, and each part's in and out boxes of the
// last Separate. Not a node itself (an abstract class between would give the module a
// vtable with pure virtual entries, and so the C++ runtime's printing abort).
class Parts {
public:
    explicit Parts(std::vector<std::unique_ptr<SetNode>> parts) : parts_(std::move(parts)) {}
    Parts(const Parts& other) {
        for (const auto& p : other.parts_) parts_.push_back(p->Clone());
    }

protected:
    // Separates every part on box into ins_[k] and outs_[k].
    void SeparateParts(std::span<const rinterval> box) {
        ins_.resize(parts_.size());
        outs_.resize(parts_.size());
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            ins_[k].resize(box.size());
            outs_[k].resize(box.size());
            parts_[k]->Separate(box, ins_[k], outs_[k]);
        }
    }
    std::vector<std::unique_ptr<SetNode>> parts_;
    std::vector<std::vector<rinterval>> ins_, outs_;
};

// And (Or with the roles of in and out, and of true and false, swapped).
template <bool IsOr>
class Connective final : public SetNode, Parts {
public:
    explicit Connective(std::vector<std::unique_ptr<SetNode>> parts) : Parts(std::move(parts)) {}
    Connective(const Connective& other) : SetNode(), Parts(other) {}
    tbool Test(std::span<const rinterval> box) override {
        const tbool decisive = IsOr ? tb_true : tb_false;
        bool undecided = false;
        for (const auto& p : parts_) {
            const tbool t = p->Test(box);
            if (t == decisive) return decisive;
            undecided = undecided || t == tb_maybe;
        }
        return undecided ? tb_maybe : IsOr ? tb_false : tb_true;
    }
    void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) override {
        SeparateParts(box);
        // And: in every part's in (their meet), out of some part's (the hull of the outs).
        auto& meet = IsOr ? outs_ : ins_;
        auto& join = IsOr ? ins_ : outs_;
        std::span<rinterval> meetTo = IsOr ? out : in, joinTo = IsOr ? in : out;
        std::copy(box.begin(), box.end(), meetTo.begin());
        std::fill(joinTo.begin(), joinTo.end(), Empty());
        for (std::size_t k = 0; k < parts_.size(); ++k) {
            MeetInto(meetTo, meet[k]);
            JoinInto(joinTo, join[k]);
        }
    }
    std::unique_ptr<SetNode> Clone() const override { return std::make_unique<Connective>(*this); }
};

class Not final : public SetNode {
public:
    explicit Not(std::unique_ptr<SetNode> part) : part_(std::move(part)) {}
    tbool Test(std::span<const rinterval> box) override {
        const tbool t = part_->Test(box);
        return t == tb_true ? tb_false : t == tb_false ? tb_true : tb_maybe;
    }
    void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) override {
        part_->Separate(box, out, in);
    }
    std::unique_ptr<SetNode> Clone() const override { return std::make_unique<Not>(part_->Clone()); }

private:
    std::unique_ptr<SetNode> part_;
};

// Into result, side by side, the hull of the points that lie in at least
// boxes.size() - relax of the boxes: on each side, from the (size - relax)-th lowest
// lower bound to the (size - relax)-th highest upper bound of the non-empty boxes.
void RelaxedMeet(const std::vector<std::vector<rinterval>>& boxes, int relax, std::span<rinterval> result,
                 std::vector<double>& scratch) {
    const std::size_t need = boxes.size() - static_cast<std::size_t>(relax);
    for (std::size_t i = 0; i < result.size(); ++i) {
        scratch.clear();
        for (const auto& b : boxes)
            if (!IsEmptyBox(b)) scratch.push_back(b[i].lo);
        if (scratch.size() < need) {
            result[0] = Empty();
            return;
        }
        std::nth_element(scratch.begin(), scratch.begin() + static_cast<long>(need - 1), scratch.end());
        const double lo = scratch[need - 1];
        scratch.clear();
        for (const auto& b : boxes)
            if (!IsEmptyBox(b)) scratch.push_back(-b[i].hi);
        std::nth_element(scratch.begin(), scratch.begin() + static_cast<long>(need - 1), scratch.end());
        const double hi = -scratch[need - 1];
        result[i] = lo <= hi ? rinterval{lo, hi} : Empty();
    }
}

class RelaxedAnd final : public SetNode, Parts {
public:
    RelaxedAnd(std::vector<std::unique_ptr<SetNode>> parts, int q) : Parts(std::move(parts)), q_(q) {}
    RelaxedAnd(const RelaxedAnd& other) : SetNode(), Parts(other), q_(other.q_) {}
    tbool Test(std::span<const rinterval> box) override {
        const int n = static_cast<int>(parts_.size());
        int proven = 0, refuted = 0;
        for (const auto& p : parts_) {
            const tbool t = p->Test(box);
            proven += t == tb_true;
            refuted += t == tb_false;
            if (refuted > q_) return tb_false;
        }
        return proven >= n - q_ ? tb_true : tb_maybe;
    }
    void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) override {
        SeparateParts(box);
        const int n = static_cast<int>(parts_.size());
        RelaxedMeet(ins_, q_, in, scratch_);
        RelaxedMeet(outs_, n - q_ - 1, out, scratch_);
        // Both within the box.
        if (!IsEmptyBox(in)) MeetInto(in, box);
        if (!IsEmptyBox(out)) MeetInto(out, box);
    }
    std::unique_ptr<SetNode> Clone() const override { return std::make_unique<RelaxedAnd>(*this); }

private:
    int q_;
    std::vector<double> scratch_;
};

// The widest side of a box.
double WidestComponent(std::span<const rinterval> box) {
    double w = 0;
    for (const rinterval& c : box) w = std::max(w, c.hi - c.lo);
    return w;
}

class Exists final : public SetNode {
public:
    Exists(std::unique_ptr<SetNode> body, int var, rinterval range, rinterval surely)
        : body_(std::move(body)), var_(static_cast<std::size_t>(var)), range_(range), surely_(surely) {}
    Exists(const Exists& o)
        : SetNode(), body_(o.body_->Clone()), var_(o.var_), range_(o.range_), surely_(o.surely_) {}

    tbool Test(std::span<const rinterval> box) override {
        if (IsEmptyBox(box)) return tb_false;
        Start(box, 1);
        bool undetermined = false;
        int pieces = 0;
        while (!pending_.empty()) {
            const rinterval piece = pending_.back();
            pending_.pop_back();
            work_[var_] = piece;
            const tbool t = body_->Test(work_);
            if (t == tb_true && Sure(piece)) return tb_true;
            if (t == tb_false) continue;
            if (++pieces < kMaxPieces && Split(piece)) continue;
            undetermined = true;
        }
        return undetermined ? tb_maybe : tb_false;
    }

    void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) override {
        std::fill(in.begin(), in.end(), Empty());
        std::copy(box.begin(), box.end(), out.begin());
        if (IsEmptyBox(box)) return;
        Start(box, kSeparatorPieceWidths);
        const std::size_t n = box.size(), w = work_.size();
        pieceIn_.resize(w);
        pieceOut_.resize(w);
        stack_.clear();
        boxes_.clear();
        Push(range_);
        int pieces = 0;
        while (!stack_.empty()) {
            const rinterval piece = Pop();
            const bool someIn = !IsEmptyBox(pieceIn_);
            // Out of the set of a piece that holds no sure value, none is proven; one
            // whose values the body's out box leaves out in part proves the box inside.
            const bool someOut = (!IsEmptyBox(pieceOut_) && !SureOutside(piece, pieceOut_[var_])) || !Sure(piece);
            // Split, over the values where the body may hold points of the box, while it
            // may change in or out: its in box reaches out of the hull so far, or its
            // out box is not around the meet so far.
            if (someIn && someOut && ++pieces < kMaxPieces &&
                (!Within(std::span<const rinterval>(pieceIn_).first(n), in) || !Within(out, pieceOut_))) {
                // The values where the body may hold points of the box: separated again
                // when a fifth narrower than the piece or more, else split while wide.
                const rinterval left = Intersect(piece, pieceIn_[var_]);
                if (left.hi - left.lo < 0.8 * (piece.hi - piece.lo)) {
                    Push(left);
                    continue;
                }
                if (SplitSeparated(piece)) continue;
            }
            // A piece that is done: what it leaves in and out, projected on the box.
            if (someIn) JoinInto(in, std::span<const rinterval>(pieceIn_).first(n));
            if (!someOut)
                std::fill(out.begin(), out.end(), Empty());
            else if (Sure(piece) && !IsEmptyBox(pieceOut_))
                MeetInto(out, std::span<const rinterval>(pieceOut_).first(n));
            if (someIn && someOut && Sure(piece)) Sample(piece, out);
            if (IsEmptyBox(out)) {  // every point of the box is in the set
                std::copy(box.begin(), box.end(), in.begin());
                return;
            }
        }
    }

    std::unique_ptr<SetNode> Clone() const override { return std::make_unique<Exists>(*this); }

private:
    // The work box: the given box, then the bound variable; the range as the one piece.
    void Start(std::span<const rinterval> box, double widths) {
        work_.assign(box.begin(), box.end());
        if (work_.size() <= var_) work_.resize(var_ + 1, Entire());
        threshold_ = widths * WidestComponent(box);
        pending_.assign(1, range_);
    }
    // Pushes the halves of piece (upper first, so the lower is taken first) when it is
    // wider than the box and can be split.
    bool Split(const rinterval& piece) {
        if (!(piece.hi - piece.lo > threshold_)) return false;
        const double m = PaveMid(piece.lo, piece.hi);
        if (!(piece.lo < m && m < piece.hi)) return false;
        pending_.push_back({m, piece.hi});
        pending_.push_back({piece.lo, m});
        return true;
    }

    // The pieces Separate has yet to finish, each with the body's in and out boxes on it
    // (2 * work_.size() components a piece, in boxes_): Push separates a piece and puts
    // it on top, Pop takes the top one's boxes into pieceIn_ and pieceOut_.
    void Push(const rinterval& piece) {
        work_[var_] = piece;
        const std::size_t w = work_.size(), at = boxes_.size();
        boxes_.resize(at + 2 * w);
        body_->Separate(work_, std::span<rinterval>(boxes_).subspan(at, w), std::span<rinterval>(boxes_).subspan(at + w, w));
        stack_.push_back(piece);
    }
    rinterval Pop() {
        const std::size_t w = work_.size(), at = boxes_.size() - 2 * w;
        std::copy(boxes_.begin() + static_cast<long>(at), boxes_.begin() + static_cast<long>(at + w), pieceIn_.begin());
        std::copy(boxes_.begin() + static_cast<long>(at + w), boxes_.end(), pieceOut_.begin());
        boxes_.resize(at);
        const rinterval piece = stack_.back();
        stack_.pop_back();
        return piece;
    }
    // The halves of piece, when it is wider than the threshold and can be split, each
    // separated and pushed: the one whose in box is the larger on top, taken first, so
    // that the hull grows early and the pieces it holds need no split.
    bool SplitSeparated(const rinterval& piece) {
        if (!(piece.hi - piece.lo > threshold_)) return false;
        const double m = PaveMid(piece.lo, piece.hi);
        if (!(piece.lo < m && m < piece.hi)) return false;
        Push({piece.lo, m});
        Push({m, piece.hi});
        const std::size_t w = work_.size(), upper = boxes_.size() - 2 * w, lower = upper - 2 * w;
        if (Reach(lower) > Reach(upper)) {
            std::swap_ranges(boxes_.begin() + static_cast<long>(lower), boxes_.begin() + static_cast<long>(upper),
                             boxes_.begin() + static_cast<long>(upper));
            std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
        }
        return true;
    }
    // The sum of the widths of the unknowns' sides of the in box of the piece at `at` in
    // boxes_; -1 when it is empty.
    double Reach(std::size_t at) const {
        const auto box = std::span<const rinterval>(boxes_).subspan(at, work_.size());
        if (IsEmptyBox(box)) return -1;
        double r = 0;
        for (std::size_t i = 0; i < var_ && i < box.size(); ++i) r += box[i].hi - box[i].lo;
        return r;
    }

    // A point not in the set is out of the body's set at every value of the range, so
    // out may be met with the body's out box at any values, not only over a cover: at
    // the sure values of an undecided piece nearest its ends and midpoint, where a
    // piece's own box is blurred by its width (at the ends of the range, most).
    void Sample(const rinterval& piece, std::span<rinterval> out) {
        const rinterval sure = Intersect(piece, surely_);
        const std::size_t n = out.size();
        const bool ends = sure.lo == surely_.lo || sure.hi == surely_.hi;
        const double at[3] = {PaveMid(sure.lo, sure.hi), sure.lo, sure.hi};
        for (int k = 0; k < (ends ? 3 : 1) && !IsEmptyBox(out); ++k) {
            if (k > 0 && at[k] != surely_.lo && at[k] != surely_.hi) continue;
            work_[var_] = Point(at[k]);
            body_->Separate(work_, pieceIn_, pieceOut_);
            MeetInto(out, std::span<const rinterval>(pieceOut_).first(n));
        }
    }

    // Whether the first out.size() components of a lie within b's (an empty a does).
    static bool Within(std::span<const rinterval> a, std::span<const rinterval> b) {
        if (IsEmptyBox(a)) return true;
        if (IsEmptyBox(b.first(a.size()))) return false;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (!(b[i].lo <= a[i].lo && a[i].hi <= b[i].hi)) return false;
        return true;
    }

    // Whether piece holds a sure value that `left` (the values of the bound variable the
    // body's out box keeps) leaves out: there every point of the box is in the body's set.
    bool SureOutside(const rinterval& piece, const rinterval& left) const {
        if (IsEmpty(left)) return Sure(piece);
        const double a = std::max(piece.lo, surely_.lo), b = std::min(piece.hi, surely_.hi);
        return a <= b && (a < left.lo || left.hi < b);
    }

    // Whether piece holds a value surely in the exact range.
    bool Sure(const rinterval& piece) const { return !IsEmpty(Intersect(piece, surely_)); }

    std::unique_ptr<SetNode> body_;
    std::size_t var_;
    rinterval range_, surely_;
    double threshold_ = 0;
    std::vector<rinterval> work_, pending_, pieceIn_, pieceOut_, stack_, boxes_;
};

}  // namespace

std::unique_ptr<SetNode> ExistsNode(std::unique_ptr<SetNode> body, int var, rinterval range, rinterval surely) {
    return std::make_unique<Exists>(std::move(body), var, range, surely);
}

std::unique_ptr<SetNode> FormulaNode(const SetProgram& program) { return std::make_unique<Formula>(program); }
std::unique_ptr<SetNode> AndNode(std::vector<std::unique_ptr<SetNode>> parts) {
    return std::make_unique<Connective<false>>(std::move(parts));
}
std::unique_ptr<SetNode> OrNode(std::vector<std::unique_ptr<SetNode>> parts) {
    return std::make_unique<Connective<true>>(std::move(parts));
}
std::unique_ptr<SetNode> NotNode(std::unique_ptr<SetNode> part) { return std::make_unique<Not>(std::move(part)); }
std::unique_ptr<SetNode> RelaxedAndNode(std::vector<std::unique_ptr<SetNode>> parts, int q) {
    return std::make_unique<RelaxedAnd>(std::move(parts), q);
}
