// The frame's world-to-pixel mapping where it saturates: frames and boxes with huge,
// tiny, infinite, NaN or equal bounds, client sizes from 0 to the ends of int, drawn in
// a sequence on one form so that the kept coefficients are reused and replaced. Every
// rectangle DrawBox asks for must be the one a mapping computed afresh gives: the
// coefficients rounded to float from the client size and the ranges (where a float can
// hold them), evaluated in double, each corner truncated toward zero into an int, saturating at its ends, NaN
// at 0. The sanitizers catch an overflowing conversion on the way.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytes.h"
#include "box/box.h"
#include "repere/repere.h"
#include "support/recording_backend.h"

namespace {

// A bound: any bit pattern (NaN and infinities among them), a value of a magnitude near
// where the float coefficients or the int corners overflow, or a small one.
double Bound(FuzzBytes& in) {
    const std::uint8_t mode = in.Byte();
    switch (mode % 4) {
        case 0: {
            const std::uint64_t w = in.Word(8);
            double v;
            std::memcpy(&v, &w, sizeof v);
            return v;
        }
        case 1: {
            static constexpr int kExponents[] = {-1074, -1022, -149, -126, -30, 0, 30, 31, 32, 127, 128, 1023};
            const double m = 1.0 + static_cast<double>(in.Byte()) / 256.0;
            const double v = std::ldexp(m, kExponents[in.Byte() % 12]);
            return in.Byte() & 1 ? -v : v;
        }
        case 2:
            return static_cast<double>(static_cast<int>(in.Byte()) - 128) * 0.125;
        default:
            return (mode & 4) ? 3.0 : -3.0;
    }
}

int Side(FuzzBytes& in) {
    const std::uint8_t mode = in.Byte();
    switch (mode % 4) {
        case 0: {
            static constexpr int kSides[] = {0, 1, 2, 16384, INT_MAX, -1, INT_MIN, 1920};
            return kSides[in.Byte() % 8];
        }
        case 1:
            return static_cast<int>(in.Word(4));
        default:
            return static_cast<int>(in.Word(2) % 4096);
    }
}

// Toward zero into an int; beyond its range the nearer end, NaN 0.
int Saturate(double v) {
    if (v != v) return 0;
    if (v >= 2147483648.0) return INT_MAX;
    if (v <= -2147483649.0) return INT_MIN;
    return static_cast<int>(v);
}

// A coefficient in single precision, unless that cannot hold it: a scale beyond the
// normal floats, or an offset that rounding would move by more than 1/256 of a pixel
// (then the double itself).
double Coefficient(double exact, bool offset) {
    if (!(std::fabs(exact) <= 3.4028234663852886e38)) return exact;
    const double single = static_cast<float>(exact);
    if (offset) return std::fabs(single - exact) <= 1.0 / 256 ? single : exact;
    return std::fabs(single) >= 1.1754943508222875e-38 ? single : exact;
}

RecordedRectangle Fresh(int width, int height, double xa, double xb, double ya, double yb, const box& X,
                        const RecordedRectangle& colours) {
    const interval xr(xa, xb), yr(ya, yb);
    const double ax = Coefficient(width / Width(xr), false);
    const double bx = Coefficient(-ax * Inf(xr), true);
    const double ay = Coefficient(height / -Width(yr), false);
    const double by = Coefficient(-ay * Sup(yr), true);
    return {Saturate(ax * Inf(X[1]) + bx),       Saturate(ay * Inf(X[2]) + by),
            Saturate(ax * Sup(X[1]) + bx + 1.0), Saturate(ay * Sup(X[2]) + by - 1.0),
            colours.brush,                       colours.pen,
            colours.style};
}

void Print(const char* name, double v) { std::fprintf(stderr, "  %s = %a (%g)\n", name, v, v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes in(data, size);
    RecordingBackend backend(0, 0);
    TForm form(backend, kPlainForm);
    double frame[4] = {-3, 3, -3, 3};
    for (int n = 0; n < 6 && in.More(); ++n) {
        const std::uint8_t change = in.Byte();  // bit 0: a new client size; bit 1: a new frame
        if (change & 1) {
            backend.width = Side(in);
            backend.height = Side(in);
        }
        if (change & 2)
            for (double& b : frame) b = Bound(in);
        box X(2, true);
        const double x1 = Bound(in), x2 = Bound(in), y1 = Bound(in), y2 = Bound(in);
        X[1] = interval(x1, x2);
        X[2] = interval(y1, y2);

        const repere R(&form, frame[0], frame[1], frame[2], frame[3]);
        DrawBox(R, X, clRed, clPurple, bsSolid);
        const RecordedRectangle want = Fresh(backend.width, backend.height, frame[0], frame[1], frame[2], frame[3], X,
                                             {0, 0, 0, 0, clRed, clPurple, bsSolid});
        if (backend.calls.size() != static_cast<std::size_t>(n) + 1 || !(backend.calls.back() == want)) {
            const RecordedRectangle& got = backend.calls.back();
            std::fprintf(stderr,
                         "repere_fuzz: draw %d gave Rectangle(%d, %d, %d, %d), a fresh mapping (%d, %d, %d, %d)\n"
                         "  client %dx%d\n",
                         n, got.X1, got.Y1, got.X2, got.Y2, want.X1, want.Y1, want.X2, want.Y2, backend.width,
                         backend.height);
            Print("xmin", frame[0]), Print("xmax", frame[1]), Print("ymin", frame[2]), Print("ymax", frame[3]);
            Print("box x lo", Inf(X[1])), Print("box x hi", Sup(X[1])), Print("box y lo", Inf(X[2]));
            Print("box y hi", Sup(X[2]));
            std::abort();
        }
    }
    return 0;
}
