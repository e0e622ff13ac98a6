// The explorer's exports: the page's worker (and, for checking input as it is typed,
// the page itself) hands the module a set, a box and an epsilon as text, and the module
// paves that set onto the main form's client area at the canvas's size.
//
//   sivia_explore_input(n)     a buffer of n bytes for the input: the set, the box and
//                              epsilon, each ended by a NUL byte (UTF-8)
//   sivia_explore_check()      parses the input: 0 if good, else the field at fault
//                              (1 the set, 2 the box, 3 epsilon); sivia_explore_message()
//                              and sivia_explore_column() (1-based, 0 for none) say why
//   sivia_explore_arm()        makes the main form's clicks pave the input last checked
//                              good (1), counting the leaves from now; 0 if there is none.
//                              The page then calls sivia_click, as for the window.
//   sivia_explore_leaves(c)    the leaves of class c since the arming: 0 inside, 1 outside,
//                              2 undetermined
// While it paves, the module calls the page's sivia.progress(leaves) every 2^16 leaves.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main_form.h"
#include "set/set.h"
#include "set_options.h"

extern "C" __attribute__((import_module("sivia"), import_name("progress"))) void ExploreProgress(double leaves);

namespace {
std::vector<char> input;
std::string message;
int column = 0;

std::optional<SetPaving> checked;  // the input last checked, if it was good

double leaves[3];
std::uint32_t sinceProgress = 0;

void CountLeaf(const PaveBox&, tbool t) {
    ++leaves[t.value];
    if (++sinceProgress == 65536) {
        sinceProgress = 0;
        ExploreProgress(leaves[0] + leaves[1] + leaves[2]);
    }
}

// Parses the input's three NUL-ended fields as the programs parse --set, --box and
// --eps; 0 if good, else the field at fault, with message (and column) saying why.
int Check() {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < input.size() && fields.size() < 3; ++i)
        if (input[i] == '\0') {
            fields.emplace_back(input.data() + start, i - start);
            start = i + 1;
        }
    fields.resize(3);
    SetOptions options;
    const char* names[3] = {"--set", "--box", "--eps"};
    for (int k = 0; k < 3; ++k)
        if (!SetOption(names[k], fields[k], options, message)) return k + 1;
    PaveTarget set;
    SyntaxError fault;
    if (!CompileTarget(*options.formula, SymbolTable(), set, message, &fault)) {
        message = fault.message;
        column = fault.column;
        return 1;
    }
    checked.emplace(options, std::move(set));
    return 0;
}
}  // namespace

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
    return Check();
}

__attribute__((export_name("sivia_explore_message"))) const char* SiviaExploreMessage() { return message.c_str(); }

__attribute__((export_name("sivia_explore_column"))) int SiviaExploreColumn() { return column; }

__attribute__((export_name("sivia_explore_arm"))) int SiviaExploreArm() {
    leaves[0] = leaves[1] = leaves[2] = 0;
    sinceProgress = 0;
    if (!checked || !Form1) return 0;
    Form1->paving = &*checked;
    Form1->onLeaf = CountLeaf;
    return 1;
}

__attribute__((export_name("sivia_explore_leaves"))) double SiviaExploreLeaves(int which) {
    return which >= 0 && which < 3 ? leaves[which] : 0;
}

}  // extern "C"
