#pragma once
// The leaves of a paving through the entry point, kept for comparison.
#include <string>
#include <vector>

#include "paving/paving.h"

struct Leaf {
    PaveBox box;
    tbool t;
    bool operator==(const Leaf& o) const { return box == o.box && t == o.t; }
};
using Leaves = std::vector<Leaf>;

struct CollectLeaves final : LeafSink {
    Leaves leaves;
    void Leaf(const PaveBox& X, tbool t) override { leaves.push_back({X, t}); }
};

inline Leaves Paving(const PaveTarget& set, const PaveOptions& options) {
    CollectLeaves sink;
    Pave(set, options, sink);
    return sink.leaves;
}

inline double Area(const PaveBox& b) { return (b.xhi - b.xlo) * (b.yhi - b.ylo); }
