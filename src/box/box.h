#pragma once
#include "interval/interval.h"

// A vector of dim intervals, numbered from 1; in this program, x first and y second.
class box {
public:
    interval* comp;  // owned, array-new'ed on construction and assignment
    bool isempty;    // the empty set; carried by copies, never set here
    int dim;

    // dim default intervals (the point 0, sup -999), each then flagged isinterval = flag,
    // so with flag set a fresh component reads [0, -999] until it is assigned.
    box(int dim, bool flag) : comp(new interval[dim]), isempty(false), dim(dim) {
        for (int i = 0; i < dim; ++i) comp[i].isinterval = flag;
    }
    // Copies every component with plain interval assignment (no normalisation).
    box(const box& x) : comp(NewComponents(x.dim)), isempty(x.isempty), dim(x.dim) {
        if (dim == 2) {  // the paving's boxes: the same copy, with a count the compiler sees
            comp[0] = x.comp[0];
            comp[1] = x.comp[1];
            return;
        }
        for (int i = 0; i < dim; ++i) comp[i] = x.comp[i];
    }
    ~box() { delete[] comp; }
    // Takes the source's dimension and contents, whatever this box held before. The
    // copy is made before anything is released, so a failed allocation changes nothing.
    box& operator=(box x) {
        interval* old = comp;
        comp = x.comp;
        x.comp = old;
        isempty = x.isempty;
        dim = x.dim;
        return *this;
    }

    // Component i, 1 <= i <= dim, unchecked.
    interval& operator[](int i) { return comp[i - 1]; }
    const interval& operator[](int i) const { return comp[i - 1]; }

private:
    // new interval[n]; two components, the common case, through a constant count.
    static interval* NewComponents(int n) { return n == 2 ? new interval[2] : new interval[n]; }
};

// The index of the widest component; ties go to the lowest index.
inline int AxisWidest(const box& X) {
    if (X.dim == 2) return Width(X[2]) > Width(X[1]) ? 2 : 1;
    int best = 1;
    double w = Width(X[1]);
    for (int i = 2; i <= X.dim; ++i) {
        const double wi = Width(X[i]);
        if (wi > w) {
            best = i;
            w = wi;
        }
    }
    return best;
}

// The width of the widest component.
inline double Width(const box& X) { return Width(X[AxisWidest(X)]); }

// X1 and X2 become X with component k cut at its midpoint: X1 the lower half, X2 the
// upper. For a point component, X1 keeps it and X2 is moved onto it. Always inlined:
// left to itself the compiler keeps it out of line in the recursive paver, its hot spot.
[[gnu::always_inline]] inline void Bisect(const box& X, box& X1, box& X2, int k) {
    X1 = X;
    X2 = X;
    const double m = Mid(X[k]);
    SetSup(X1[k], m);
    SetInf(X2[k], m);
}

// Bisect along the widest component.
inline void Bisect(const box& X, box& X1, box& X2) { Bisect(X, X1, X2, AxisWidest(X)); }
