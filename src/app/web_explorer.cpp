// The explorer's exports: the page's worker (and, for checking input as it is typed,
// the page itself) hands the module a set, a box and an epsilon as text, and the module
// paves that set onto the main form's client area at the canvas's size.
//
//   sivia_explore_input(n)     a buffer of n bytes for the input: the set, the box and
//                              epsilon, each ended by a NUL byte (UTF-8)
//   sivia_explore_check()      parses the input: 0 if good, else the field at fault
//                              (1 the set, 2 the box, 3 epsilon); sivia_explore_message()
//                              and sivia_explore_column() (1-based, 0 for none) say why
//   sivia_explore_pave()       paves the input last checked good onto the main form's
//                              client area, at the size sivia_resize gave it last (whose
//                              pixels are then the picture)
//   sivia_explore_leaves(c)    the last paving's leaves of class c: 0 inside, 1 outside,
//                              2 undetermined
// While it paves, the module calls the page's sivia.progress(leaves) every 2^16 leaves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "box/box.h"
#include "interval/tbool.h"
#include "repere/repere.h"
#include "sivia/ringtest.h"

extern "C" __attribute__((import_module("sivia"), import_name("progress"))) void ExploreProgress(double leaves);

namespace {
std::vector<char> input;
std::string message;
int column = 0;

struct Checked {
    double xlo = -3, xhi = 3, ylo = -3, yhi = 3, eps = 0.01;
} checked;
bool haveChecked = false;

double leaves[3];

// The input's three NUL-ended fields; missing ones are empty.
std::vector<std::string_view> Fields() {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < input.size() && fields.size() < 3; ++i)
        if (input[i] == '\0') {
            fields.emplace_back(input.data() + start, i - start);
            start = i + 1;
        }
    fields.resize(3);
    return fields;
}

bool Number(std::string_view text, double& value) {
    const std::string s(text);
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && value - value == 0;
}

int Fail(int field, std::string why, int at = 0) {
    message = std::move(why);
    column = at;
    return field;
}

// Until the set language is linked in, the explorer paves the ring over any box at any
// epsilon, by the built-in rule.
void PaveRing(const box& X, double eps, const repere& R) {
    box B1(2, true), B2(2, true);
    const int k = AxisWidest(X);
    tbool t = tb_maybe;
    if (Width(X[k]) >= eps) t = RingTest(X);
    if (Width(X[k]) >= eps && t == tb_maybe) {
        Bisect(X, B1, B2, k);
        PaveRing(B1, eps, R);
        PaveRing(B2, eps, R);
        return;
    }
    if (t == tb_true)
        DrawBox(R, X, clRed, clPurple, bsSolid);
    else if (t == tb_false)
        DrawBox(R, X, clBlue, clOlive, bsSolid);
    else
        DrawBox(R, X, clYellow, clYellow, bsSolid);
    ++leaves[t == tb_true ? 0 : t == tb_false ? 1 : 2];
    const double all = leaves[0] + leaves[1] + leaves[2];
    if (static_cast<std::uint64_t>(all) % 65536 == 0) ExploreProgress(all);
}
}  // namespace

extern "C" {

__attribute__((export_name("sivia_explore_input"))) char* SiviaExploreInput(int size) {
    input.assign(size < 0 ? 0 : static_cast<std::size_t>(size), '\0');
    return input.data();
}

__attribute__((export_name("sivia_explore_check"))) int SiviaExploreCheck() {
    haveChecked = false;
    const std::vector<std::string_view> f = Fields();
    if (f[0].empty()) return Fail(1, "the set is empty", 1);
    Checked c;
    const std::string box(f[1]);
    double b[4];
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? box.find(',', at) : box.size();
        if (comma == std::string::npos || !Number(std::string_view(box).substr(at, comma - at), b[i]))
            return Fail(2, "the box must be XMIN,XMAX,YMIN,YMAX, four finite numbers");
        at = comma + 1;
    }
    if (!(b[0] < b[1] && b[2] < b[3])) return Fail(2, "the box needs XMIN < XMAX and YMIN < YMAX");
    c.xlo = b[0], c.xhi = b[1], c.ylo = b[2], c.yhi = b[3];
    if (!Number(f[2], c.eps) || !(c.eps > 0)) return Fail(3, "epsilon must be a finite positive number");
    checked = c;
    haveChecked = true;
    message.clear();
    column = 0;
    return 0;
}

__attribute__((export_name("sivia_explore_message"))) const char* SiviaExploreMessage() { return message.c_str(); }

__attribute__((export_name("sivia_explore_column"))) int SiviaExploreColumn() { return column; }

__attribute__((export_name("sivia_explore_pave"))) void SiviaExplorePave() {
    leaves[0] = leaves[1] = leaves[2] = 0;
    if (haveChecked && Form1) {
        box X(2, true);
        X[1] = interval(checked.xlo, checked.xhi);
        X[2] = interval(checked.ylo, checked.yhi);
        repere R(Form1, checked.xlo, checked.xhi, checked.ylo, checked.yhi);
        DrawBox(R, X, clWhite, clWhite, bsSolid);
        PaveRing(X, checked.eps, R);
    }
}

__attribute__((export_name("sivia_explore_leaves"))) double SiviaExploreLeaves(int which) {
    return which >= 0 && which < 3 ? leaves[which] : 0;
}

}  // extern "C"
