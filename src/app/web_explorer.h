#pragma once
// What the explorer's exports share (web_explorer.cpp, web_subtrees.cpp): the input
// last checked good, and the leaves as sivia-render --leaves writes them.
#include <string>

#include "set_options.h"

// The paving of the input last checked good; null if there is none.
const SetPaving* ExploreChecked();
// Counts the inputs checked: what was made for one input is remade for the next.
unsigned ExploreGeneration();

// The area the explorer counts for a leaf.
inline double LeafArea(const PaveBox& X) { return (X.xhi - X.xlo) * (X.yhi - X.ylo); }

// Counts n leaves of class t since the arming, whose areas are leafAreas[0..n-1] in paint
// order: the same sums as counting them one by one as they are painted.
void ExploreCount(tbool t, const double* leafAreas, int n);

// Appends one leaf as a line of the CSV: class,x_lo,x_hi,y_lo,y_hi with the shortest
// decimals that read back exactly.
void AppendCsvLeaf(std::string& csv, const PaveBox& X, tbool t);

// The CSV's first line.
inline constexpr const char* kCsvHeader = "class,x_lo,x_hi,y_lo,y_hi\n";

// The explorer's CSV, which sivia_explore_csv_size measures.
std::string& ExploreCsv();
