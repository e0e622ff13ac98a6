// The explorer's exports: the page's worker (and, for checking input as it is typed,
// the page itself) hands the module a set, a box, an epsilon, a method, a thread count,
// the unknowns' names, the outliers and a table of measurements as text, and the module paves that set onto the main form's client area at the
// canvas's size.
//
//   sivia_explore_input(n)     a buffer of n bytes for the input: the set, the box,
//                              epsilon, the method, the threads, the unknowns' names
//                              (--vars), the outliers and the table's text (CSV, as
//                              --data reads a file), each ended by a NUL byte (UTF-8);
//                              an empty field from the method on is the default (no table)
//   sivia_explore_check()      parses the input: 0 if good, else the field at fault
//                              (1 the set, 2 the box, 3 epsilon, 4 the method, 5 the
//                              threads: the page's workers, see web_subtrees.cpp; 6 the
//                              unknowns' names, 7 the outliers, 8 the table);
//                              sivia_explore_message() and sivia_explore_column()
//                              (1-based, 0 for none) say why
//   sivia_explore_arm()        makes the main form's clicks pave the input last checked
//                              good (1), counting the leaves from now; 0 if there is none.
//                              The page then calls sivia_click, as for the window.
//   sivia_explore_leaves(c)    the leaves of class c since the arming: 0 inside, 1 outside,
//                              2 undetermined
//   sivia_explore_area(c)      the sum of their areas (width times height, in doubles)
//   sivia_explore_csv()        paves the input last checked good again, and returns its
//                              leaves as sivia-render --leaves writes them, with a table
//                              the rows' counts (null if there
//                              is none); sivia_explore_csv_size() is its length in bytes
//   sivia_explore_language()   the set language in brief, as the programs' --help ends
// While it paves, the module calls the page's sivia.progress(leaves) every 2^16 leaves.
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_form.h"
#include "set/set.h"
#include "data/table.h"
#include "set_options.h"
#include "web_explorer.h"

extern "C" __attribute__((import_module("sivia"), import_name("progress"))) void ExploreProgress(double leaves);

namespace {
std::vector<char> input;
std::string message;
int column = 0;

std::optional<SetPaving> checked;  // the input last checked, if it was good
unsigned generation = 0;

double leaves[3];
double areas[3];
std::uint32_t sinceProgress = 0;
std::string csv;

void CountLeaf(const PaveBox& X, tbool t) {
    ++leaves[t.value];
    areas[t.value] += LeafArea(X);
    if (++sinceProgress == 65536) {
        sinceProgress = 0;
        ExploreProgress(leaves[0] + leaves[1] + leaves[2]);
    }
}

// The unknowns' names, the outliers and the table's text (the page's --data, never a
// file) checked and compiled into `checked`; 0 if good, else the field at fault (1 the
// set, 7 the outliers, 8 the table).
int CheckTable(const SetOptions& options, const std::string& text) {
    const DataOptions& data = options.data;
    const SymbolTable unknowns(data.horizontal, data.vertical);
    SyntaxError fault;
    PaveTarget set;
    if (text.empty()) {
        if (data.outliers) {
            message = "outliers need a table of measurements";
            return 7;
        }
        if (!CompileTarget(*options.formula, unknowns, set, message, &fault)) {
            message = fault.message;
            column = fault.column;
            return 1;
        }
        checked.emplace(options, std::move(set));
        return 0;
    }
    TableError tableError;
    std::optional<DataTable> table = ParseDataTable(text, "the table", tableError);
    if (!table) {
        message = tableError.message;
        return 8;
    }
    SymbolTable symbols = unknowns;
    for (const std::string& name : table->Columns()) symbols.Add(name, SymbolKind::Column);
    std::optional<DataRows> rows = CompileRows(*options.formula, data.horizontal, data.vertical, std::move(*table),
                                               "the table", data.outliers.value_or(0), message);
    if (!rows) {
        // The columns and the outliers are checked first; what is left is the formula's fault.
        const bool formula = !message.starts_with("the table:") && !message.starts_with("--outliers");
        if (formula && !CompileTarget(*options.formula, symbols, set, message, &fault)) {
            message = fault.message;
            column = fault.column;
            return 1;
        }
        while (!message.empty() && message.back() == '\n') message.pop_back();
        return message.starts_with("--outliers") ? 7 : 8;
    }
    auto shared = std::make_shared<const DataRows>(std::move(*rows));
    checked.emplace(options, RowsTarget(shared));
    checked->rows = std::move(shared);
    return 0;
}

// Parses the input's NUL-ended fields as the programs parse --set, --box, --eps,
// --method, --threads, --vars and --outliers, then the text of a table (the page's
// --data); 0 if good, else the field at fault, with message (and column) saying why.
int Check() {
    std::vector<std::string> fields;
    std::size_t start = 0;
    constexpr int kFields = 8;
    for (std::size_t i = 0; i < input.size() && fields.size() < kFields; ++i)
        if (input[i] == '\0') {
            fields.emplace_back(input.data() + start, i - start);
            start = i + 1;
        }
    fields.resize(kFields);
    SetOptions options;
    const char* names[kFields - 1] = {"--set", "--box", "--eps", "--method", "--threads", "--vars", "--outliers"};
    for (int k = 0; k < kFields - 1; ++k) {
        if (k >= 3 && fields[k].empty()) continue;
        if (!SetOption(names[k], fields[k], options, message)) return k + 1;
    }
    return CheckTable(options, fields[7]);
}
}  // namespace

const SetPaving* ExploreChecked() { return checked ? &*checked : nullptr; }

void ExploreCount(tbool t, const double* leafAreas, int n) {
    if (n <= 0) return;
    double& sum = areas[t.value];
    for (int i = 0; i < n; ++i) sum += leafAreas[i];
    leaves[t.value] += n;
    sinceProgress += static_cast<std::uint32_t>(n);
    if (sinceProgress >= 65536) {
        sinceProgress %= 65536;
        ExploreProgress(leaves[0] + leaves[1] + leaves[2]);
    }
}

unsigned ExploreGeneration() { return generation; }

std::string& ExploreCsv() { return csv; }

void AppendCsvLeaf(std::string& out, const PaveBox& X, tbool t) {
    out += t == tb_true ? "inside" : t == tb_false ? "outside" : "undetermined";
    for (double v : {X.xlo, X.xhi, X.ylo, X.yhi}) {
        char number[32];
        number[0] = ',';
        out.append(number, std::to_chars(number + 1, number + sizeof number, v).ptr);
    }
    out += '\n';
}

extern "C" {

__attribute__((export_name("sivia_explore_input"))) char* SiviaExploreInput(int size) {
    input.assign(size < 0 ? 0 : static_cast<std::size_t>(size), '\0');
    return input.data();
}

__attribute__((export_name("sivia_explore_check"))) int SiviaExploreCheck() {
    if (Form1) {  // the main form must not keep the paving about to be replaced
        Form1->paving = nullptr;
        Form1->onLeaf = nullptr;
    }
    message.clear();
    column = 0;
    checked.reset();
    ++generation;
    return Check();
}

__attribute__((export_name("sivia_explore_message"))) const char* SiviaExploreMessage() { return message.c_str(); }

__attribute__((export_name("sivia_explore_column"))) int SiviaExploreColumn() { return column; }

__attribute__((export_name("sivia_explore_arm"))) int SiviaExploreArm() {
    leaves[0] = leaves[1] = leaves[2] = 0;
    areas[0] = areas[1] = areas[2] = 0;
    sinceProgress = 0;
    if (!checked || !Form1) return 0;
    Form1->paving = &*checked;
    Form1->onLeaf = CountLeaf;
    return 1;
}

__attribute__((export_name("sivia_explore_leaves"))) double SiviaExploreLeaves(int which) {
    return which >= 0 && which < 3 ? leaves[which] : 0;
}

__attribute__((export_name("sivia_explore_area"))) double SiviaExploreArea(int which) {
    return which >= 0 && which < 3 ? areas[which] : 0;
}

// One line a leaf in paint order: what sivia-render --leaves writes for the same options.
__attribute__((export_name("sivia_explore_csv"))) const char* SiviaExploreCsv() {
    csv.assign(kCsvHeader);
    if (!checked) return nullptr;
    if (!checked->rows) {
        checked->Run([](const PaveBox& X, tbool t) { AppendCsvLeaf(csv, X, t); });
        return csv.c_str();
    }
    csv.pop_back();
    csv.append(",").append(kRowCountsHeader).append("\n");
    RowCounter rows(checked->rows);
    checked->Run([&rows](const PaveBox& X, tbool t) {
        AppendCsvLeaf(csv, X, t);
        csv.pop_back();
        csv.append(RowCountsText(rows, X, t)).append("\n");
    });
    return csv.c_str();
}

__attribute__((export_name("sivia_explore_csv_size"))) double SiviaExploreCsvSize() { return static_cast<double>(csv.size()); }

__attribute__((export_name("sivia_explore_language"))) const char* SiviaExploreLanguage() { return kSetLanguageHelp; }

}  // extern "C"
