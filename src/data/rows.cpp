#include "rows.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "paving/separator.h"
#include "set/operators.h"

std::string ReservedName(std::string_view name) {
    if (FunctionNamed(name)) return "a function";
    if (name == "pi" || name == "e") return "a constant";
    for (std::string_view word : {"and", "or", "not", "in", "exists", "forall"})
        if (name == word) return "a word of the language";
    return "";
}

std::optional<DataRows> CompileRows(std::string_view formula, const std::string& horizontal,
                                    const std::string& vertical, DataTable table, std::string_view file,
                                    int outliers, std::string& error) {
    SymbolTable symbols(horizontal, vertical);
    const std::string at = std::string(file) + ":" + std::to_string(table.HeaderLine()) + ": ";
    const auto& columns = table.Columns();
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::string& name = columns[k];
        std::string why = ReservedName(name);
        if (name == horizontal || name == vertical) why = "an unknown (--vars " + horizontal + "," + vertical + ")";
        if (!why.empty()) {
            error = at + "column " + std::to_string(k + 1) + ": '" + name + "' is " + why + ": rename the column\n";
            return std::nullopt;
        }
        symbols.Add(name, SymbolKind::Column);
    }
    const int rows = static_cast<int>(table.Rows());
    if (outliers >= rows) {
        error = "--outliers " + std::to_string(outliers) + " with " + std::to_string(rows) + " row" +
                (rows == 1 ? "" : "s") + " in " + std::string(file) + ": expected fewer outliers than rows (0 to " +
                std::to_string(rows - 1) + ")\n";
        return std::nullopt;
    }
    PaveTarget set;
    if (!CompileTarget(formula, symbols, set, error)) return std::nullopt;
    static std::atomic<std::uint64_t> tables{0};
    return DataRows{std::move(set), std::move(table), outliers, ++tables};
}

namespace {

// What the rows of one table evaluate with on one thread: the formula's program and its
// separator, and the box they are given (the unknowns, then one row's cells). One per
// thread, not per row, so that a row costs only its cells and what it knows; rows of
// another table (another id) make it anew.
struct Evaluator {
    std::uint64_t id = 0;
    std::optional<SetProgram> program;
    std::optional<SetSeparator> separator;
    std::vector<rinterval> work;
};

Evaluator& EvaluatorFor(const DataRows& rows) {
    thread_local Evaluator e;
    if (e.id != rows.id) {
        e.id = rows.id;
        e.program.emplace(*rows.formula.Program());
        e.separator.reset();
        e.work.assign(SymbolTable::kUnknowns + rows.table.Columns().size(), rinterval{0, 0});
    }
    return e;
}

// One row: the formula's program (or its nodes, for a formula with quantifiers) on a box
// of the unknowns followed by the row's cells.
class Row final : public SetNode {
public:
    Row(std::shared_ptr<const DataRows> rows, std::size_t row) : rows_(std::move(rows)), row_(row) {
        if (!rows_->formula.Program()) node_ = rows_->formula.Node()->Clone();
    }

    tbool Test(std::span<const rinterval> box) override {
        if (const tbool known = tested_.Known(box); known != tb_maybe) return known;
        if (SameBox(box, last_)) return lastAnswer_;
        std::vector<rinterval> own;
        Evaluator* e = node_ ? nullptr : &EvaluatorFor(*rows_);
        std::vector<rinterval>& work = e ? e->work : own;
        Place(box, work);
        const tbool t = e ? e->program->Classify(work) : node_->Test(work);
        tested_.Keep(box, t);
        last_[0] = box[0];
        last_[1] = box[1];
        lastAnswer_ = t;
        return t;
    }

    void Separate(std::span<const rinterval> box, std::span<rinterval> in, std::span<rinterval> out) override {
        std::copy(box.begin(), box.end(), in.begin());
        std::copy(box.begin(), box.end(), out.begin());
        if (IsEmptyBox(box)) {
            in[0] = Empty();
            return;
        }
        if (!node_) {
            // Decided by the evaluation over a box around this one: the whole box or nothing.
            if (const tbool t = separated_.Known(box); t != tb_maybe) {
                (t == tb_true ? out : in)[0] = Empty();
                return;
            }
            Evaluator& e = EvaluatorFor(*rows_);
            if (!e.separator) e.separator.emplace(*e.program);
            const DataTable& table = rows_->table;
            e.separator->SetOthers(std::span<const rinterval>(table.Row(row_), table.Columns().size()));
            SepBox i, o;
            e.separator->Separate(PaveBox{box[0].lo, box[0].hi, box[1].lo, box[1].hi}, i, o);
            separated_.Keep(box, e.separator->Evaluated());
            Put(i, in);
            Put(o, out);
            return;
        }
        std::vector<rinterval> work, i, o;
        Place(box, work);
        i.resize(work.size());
        o.resize(work.size());
        node_->Separate(work, i, o);
        Put(i, in);
        Put(o, out);
    }

    std::unique_ptr<SetNode> Clone() const override { return std::make_unique<Row>(rows_, row_); }

private:
    // Into work: the box's unknowns, then this row's cells.
    void Place(std::span<const rinterval> box, std::vector<rinterval>& work) const {
        const DataTable& table = rows_->table;
        const rinterval* cells = table.Row(row_);
        work.resize(SymbolTable::kUnknowns + table.Columns().size());
        work[0] = box[0];
        work[1] = box[1];
        std::copy(cells, cells + table.Columns().size(), work.begin() + SymbolTable::kUnknowns);
    }
    static bool SameBox(std::span<const rinterval> a, const rinterval (&b)[2]) {
        return a[0].lo == b[0].lo && a[0].hi == b[0].hi && a[1].lo == b[1].lo && a[1].hi == b[1].hi;
    }
    // The unknowns' part of a contraction into a box of the unknowns.
    static void Put(const SepBox& b, std::span<rinterval> to) {
        if (IsEmpty(b)) {
            to[0] = Empty();
            return;
        }
        to[0] = b.x;
        to[1] = b.y;
    }
    static void Put(std::span<const rinterval> b, std::span<rinterval> to) {
        Put(IsEmptyBox(b) ? SepBox{Empty(), Empty()} : SepBox{b[0], b[1]}, to);
    }

    // The last box on which the test decided this row, and its answer: a box inside it
    // has the same answer (an enclosure of the formula over the larger box holds over the
    // smaller), found without an evaluation. A paving visits a box's sub-boxes right
    // after it, so that one box is enough.
    struct Decided {
        rinterval x = Empty(), y = Empty();
        tbool t = tb_maybe;
        tbool Known(std::span<const rinterval> box) const {
            const bool inside = x.lo <= box[0].lo && box[0].hi <= x.hi && y.lo <= box[1].lo && box[1].hi <= y.hi;
            return inside ? t : tb_maybe;
        }
        void Keep(std::span<const rinterval> box, tbool answer) {
            if (answer == tb_maybe) return;
            x = box[0];
            y = box[1];
            t = answer;
        }
    };

    std::shared_ptr<const DataRows> rows_;
    std::size_t row_;
    Decided tested_, separated_;  // by Test, and by the separator's evaluation
    rinterval last_[2] = {Empty(), Empty()};  // the last box tested, and its answer
    tbool lastAnswer_ = tb_maybe;
    std::unique_ptr<SetNode> node_;  // a formula with quantifiers: its nodes, this row's own
};

}  // namespace

std::unique_ptr<SetNode> RowNode(std::shared_ptr<const DataRows> rows, std::size_t row) {
    return std::make_unique<Row>(std::move(rows), row);
}

PaveTarget RowsTarget(std::shared_ptr<const DataRows> rows) {
    std::vector<std::unique_ptr<SetNode>> parts;
    for (std::size_t r = 0; r < rows->table.Rows(); ++r) parts.push_back(RowNode(rows, r));
    return PaveTarget::Composed(RelaxedAndNode(std::move(parts), rows->outliers));
}

RowCounter::RowCounter(std::shared_ptr<const DataRows> rows) {
    for (std::size_t r = 0; r < rows->table.Rows(); ++r) rows_.push_back(RowNode(rows, r));
}

RowCounts RowCounter::Count(const PaveBox& X) {
    const rinterval box[2] = {{X.xlo, X.xhi}, {X.ylo, X.yhi}};
    RowCounts c;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const tbool t = rows_[r]->Test(box);
        c.provenTrue += t == tb_true;
        c.possible += t != tb_false;
        if (t == tb_false) c.failing.push_back(static_cast<int>(r));
    }
    return c;
}
