#pragma once
// Leaves as a paver hands them on, kept for comparing two pavings.
#include <string>
#include <vector>

#include "interval/tbool.h"
#include "sivia/pave.h"

struct CollectedLeaf {
    PaveBox box;
    tbool t;
    friend bool operator==(const CollectedLeaf& a, const CollectedLeaf& b) { return a.box == b.box && a.t == b.t; }
};

struct Collect {
    std::vector<CollectedLeaf> leaves;
    void operator()(const PaveBox& X, tbool t) { leaves.push_back({X, t}); }
};

// Decides at once everywhere but in one narrow vertical strip: a few long subtrees.
inline tbool Strip(const PaveBox& X) { return X.xhi < 0.3 ? tb_true : X.xlo > 0.31 ? tb_false : tb_maybe; }

using TestFn = tbool (*)(const PaveBox&);

// A paving to compare: the set by its test, over X0 at eps.
struct PavingCase {
    std::string name;
    PaveBox X0;
    double eps;
    TestFn test;
};
