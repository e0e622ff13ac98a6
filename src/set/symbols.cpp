/*
 * Keeps the symbols in a vector whose positions are the variable indices, the two unknowns first.
 */
#include "symbols.h"

SymbolTable::SymbolTable(std::string horizontal, std::string vertical) {
    symbols_.push_back({std::move(horizontal), SymbolKind::Unknown});
    symbols_.push_back({std::move(vertical), SymbolKind::Unknown});
}

int SymbolTable::Find(std::string_view name) const {
    // i is unsigned: testing before the decrement visits index 0 and then stops.
    for (std::size_t i = symbols_.size(); i-- > 0;)
        if (symbols_[i].name == name) return static_cast<int>(i);
    return -1;
}

int SymbolTable::Add(std::string name, SymbolKind kind) {
    symbols_.push_back({std::move(name), kind});
    return Size() - 1;
}
