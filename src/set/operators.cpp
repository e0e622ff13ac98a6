/*
 * Searches the operator table linearly, by syntax node or function name, and lists its functions.
 */
#include "operators.h"

#include <string>

const Operator* OperatorOf(Syntax kind) {
    // Several entries carry Number as a placeholder, so it identifies none.
    if (kind == Syntax::Number) return nullptr;
    for (const Operator& e : ops::kTable)
        if (e.syntax == kind) return &e;
    return nullptr;
}

const Operator* FunctionNamed(std::string_view name) {
    for (const Operator& e : ops::kTable)
        if (e.function && e.name == name) return &e;
    return nullptr;
}

std::string FunctionList() {
    std::string list;
    int left = 0;
    for (const Operator& e : ops::kTable) left += e.function;
    for (const Operator& e : ops::kTable) {
        if (!e.function) continue;
        list += e.name;
        --left;
        // left counts names still to come: three names give "a, b or c".
        list += left > 1 ? ", " : left == 1 ? " or " : "";
    }
    return list;
}
