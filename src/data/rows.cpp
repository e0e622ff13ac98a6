#include "rows.h"

#include <algorithm>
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
    return DataRows{std::move(set), std::move(table), outliers};
}

namespace {

// One row: the formula's program (or its nodes, for a formula with quantifiers) on a box
// of the unknowns followed by the row's cells.
class Row final : public SetNode {
public:
    Row(std::shared_ptr<const DataRows> rows, std::size_t row) : rows_(std::move(rows)), row_(row) {
        const DataTable& table = rows_->table;
        const rinterval* cells = table.Row(row);
        work_.assign(SymbolTable::kUnknowns, rinterval{0, 0});
        work_.insert(work_.end(), cells, cells + table.Columns().size());
        if (const SetProgram* p = rows_->formula.Program())
            program_.emplace(*p);
        else
            node_ = rows_->formula.Node()->Clone();
    }

    tbool Test(std::span<const rinterval> box) override {
        if (const tbool known = tested_.Known(box); known != tb_maybe) return known;
        if (SameBox(box, last_)) return lastAnswer_;
        Place(box);
        const tbool t = program_ ? program_->Classify(work_) : node_->Test(work_);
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
        if (program_) {
            // Decided by the evaluation over a box around this one: the whole box or nothing.
            if (const tbool t = separated_.Known(box); t != tb_maybe) {
                (t == tb_true ? out : in)[0] = Empty();
                return;
            }
            if (!separator_) {
                separator_.emplace(*program_);
                separator_->SetParameters(std::span<const rinterval>(work_).subspan(SymbolTable::kUnknowns));
            }
            SepBox i, o;
            separator_->Separate(PaveBox{box[0].lo, box[0].hi, box[1].lo, box[1].hi}, i, o);
            separated_.Keep(box, separator_->Evaluated());
            Put(i, in);
            Put(o, out);
            return;
        }
        Place(box);
        in_.resize(work_.size());
        out_.resize(work_.size());
        node_->Separate(work_, in_, out_);
        Put(in_, in);
        Put(out_, out);
    }

    std::unique_ptr<SetNode> Clone() const override { return std::make_unique<Row>(rows_, row_); }

private:
    void Place(std::span<const rinterval> box) {
        work_[0] = box[0];
        work_[1] = box[1];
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
    std::vector<rinterval> work_;  // the unknowns, then the row's cells
    std::optional<SetProgram> program_;
    std::optional<SetSeparator> separator_;  // made at the first Separate
    std::unique_ptr<SetNode> node_;
    std::vector<rinterval> in_, out_;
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
