#pragma once
// The names a formula may use besides numbers, pi, e and the functions: the unknowns (the
// picture's horizontal and vertical axes, `x` and `y` unless renamed), bound variables and
// data columns. Each symbol is one variable of the register file a compiled program reads:
// symbol i is component i of the box (or point) it is given.
#include <string>
#include <string_view>
#include <vector>

enum class SymbolKind : unsigned char {
    Unknown,  // an axis of the picture: symbols 0 (horizontal) and 1 (vertical)
    Bound,    // a variable bound by a quantifier over a range
    Column,   // a column of a data table, one row's value at a time
};

struct Symbol {
    std::string name;
    SymbolKind kind;
};

class SymbolTable {
public:
    // The two unknowns, x (horizontal) and y (vertical).
    SymbolTable() : SymbolTable("x", "y") {}
    // The two unknowns under the given names (distinct identifiers; not checked here).
    SymbolTable(std::string horizontal, std::string vertical);

    // The index of the symbol named `name`, the latest one where a name is bound more than
    // once; -1 for none.
    int Find(std::string_view name) const;
    // Adds a symbol and returns its index (the next one). A bound variable is removed again
    // by Pop when its scope ends, so that the indices of the others stay.
    int Add(std::string name, SymbolKind kind);
    void Pop() { symbols_.pop_back(); }

    int Size() const { return static_cast<int>(symbols_.size()); }
    const Symbol& operator[](int i) const { return symbols_[static_cast<std::size_t>(i)]; }
    static constexpr int kUnknowns = 2;

private:
    std::vector<Symbol> symbols_;
};
