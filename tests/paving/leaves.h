/*
 * Pave hands its leaves to a sink that appends them in arrival order, so == on two lists also
 * compares the order of the leaves.
 */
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
using LeafList = std::vector<Leaf>;

struct CollectLeaves final : LeafSink {
    LeafList leaves;
    void Leaves(std::span<const PavedLeaf> batch) override {
        for (const PavedLeaf& l : batch) leaves.push_back({l.box, l.t});
    }
};

inline LeafList Paving(const PaveTarget& set, const PaveOptions& options) {
    CollectLeaves sink;
    Pave(set, options, sink);
    return sink.leaves;
}

// Needs ordered bounds, since one swapped pair turns the result negative; [-3, 3] x [-3, 3] gives
// 6 * 6 = 36.
inline double Area(const PaveBox& b) { return (b.xhi - b.xlo) * (b.yhi - b.ylo); }
