// The enclosure property against MPFR, for the results of a probe built for any target.
//   mpfr-check cases              writes the cases (the probe's input) to stdout
//   mpfr-check check CASES OUT    checks the probe's output OUT for CASES; exit 1 on a failure
// A case fails when the exact value of the real function at one of its sample points (the
// endpoints, points inside, the extrema of sin and cos inside) lies outside the result, when a
// point result of + - * / sqrt is not the pair of directed roundings of the exact value, when a
// point result of an elementary function or a real power is wider than 12 ulps, or when TanPoleFree calls an
// interval holding a pole free of poles. It also checks the kernels' constants
// (src/rinterval/kernel_tables.h) against MPFR, as the operation "tables".
#include <mpfr.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rinterval/kernel_tables.h"

namespace {

constexpr double kInf = INFINITY;

// One input line for the probe. a and b hold lower and upper bounds; a pair with lower above upper
// stands for the empty interval. One-argument operations leave b at 0, and pown carries its
// integer exponent in both halves of b.
struct Case {
    std::string op;
    double a[2], b[2];
};

// Writes the bit pattern as 16 hex digits, so signed zeros, infinities and subnormals survive the
// trip through text exactly, which decimal output would put at risk. For example 1.0 becomes
// 3ff0000000000000.
std::string Hex(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    char s[17];
    std::snprintf(s, sizeof s, "%016" PRIx64, bits);
    return s;
}

// Inverse of Hex. std::stoull throws if the field holds no hex digits.
double FromHex(const std::string& s) {
    const std::uint64_t bits = std::stoull(s, nullptr, 16);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// ---- the cases ----------------------------------------------------------------------------

class Gen {
public:
    // Order matters: the cases are printed in this order, and Check pairs the lines of the two
    // files by position.
    std::vector<Case> cases;

    void Add(const char* op, double alo, double ahi, double blo = 0, double bhi = 0) {
        cases.push_back({op, {alo, ahi}, {blo, bhi}});
    }
    void Point(const char* op, double x) { Add(op, x, x); }

    double Random(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    double AnyDouble() {  // random bits: every exponent, subnormals included
        for (;;) {
            const std::uint64_t bits = rng_();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // An exponent field of all ones means an infinity or NaN; that is 1 pattern in 2048,
            // so a second draw is rare.
            if (std::isfinite(d)) return d;
        }
    }
    double LogUniform(int lo_exp, int hi_exp) {  // random magnitude 2^lo_exp .. 2^hi_exp, random sign
        // Both exponent limits are included: for (-60, 60) the remainder is 0..120, shifted to
        // -60..60. The factor from [1, 2) then takes magnitudes up to nearly twice 2^hi_exp.
        const int e = static_cast<int>(rng_() % static_cast<unsigned>(hi_exp - lo_exp + 1)) + lo_exp;
        const double m = std::ldexp(Random(1, 2), e);
        return rng_() & 1 ? m : -m;
    }
    std::uint64_t Bits() { return rng_(); }

private:
    // The fixed seed makes a given build write the same cases on each run. Adding or removing a
    // draw changes the random cases generated after it.
    std::mt19937_64 rng_{20261221};
};

// Moves through adjacent representable values, so it works across binades and into subnormals;
// going up from DBL_MAX gives infinity.
double Step(double x, int n) {  // n doubles up (n > 0) or down from x
    for (; n > 0; --n) x = std::nextafter(x, kInf);
    for (; n < 0; ++n) x = std::nextafter(x, -kInf);
    return x;
}

// The doubles nearest to (m / 2) * pi for the given m, and their neighbours.
std::vector<double> NearHalfPiMultiples(const std::vector<double>& ms) {
    std::vector<double> out;
    mpfr_t t;
    mpfr_init2(t, 300);
    for (double m : ms) {
        mpfr_const_pi(t, MPFR_RNDN);
        mpfr_mul_d(t, t, m / 2, MPFR_RNDN);
        // The product is formed at 300 bits and rounded to double once, so x is next to the true
        // multiple. Two steps to either side then give points on both sides of the pole, zero or
        // extremum.
        const double x = mpfr_get_d(t, MPFR_RNDN);
        for (int s = -2; s <= 2; ++s) out.push_back(Step(x, s));
    }
    mpfr_clear(t);
    return out;
}

// The boundaries of the kernels' reductions and series (src/rinterval/kernels.h), and their
// neighbours: where a table index, a branch or a polynomial's range changes.
void KernelBoundaries(std::vector<double>& exps, std::vector<double>& logs, std::vector<double>& atans,
                      std::vector<double>& trig) {
    const auto around = [](std::vector<double>& v, double x, int n) {
        for (int s = -n; s <= n; ++s) v.push_back(Step(x, s));
    };
    mpfr_t t;
    mpfr_init2(t, 300);
    // exp: x = k ln2/64 + r, the ends of r's range (k + 1/2) ln2/64 and r = 0, over the range of k;
    // the scaling's change to the slow path (2^e with e < -1021 or e > 1023), and |x| = 2^-60.
    for (double k : {-68735.0, -65408.0, -65344.0, -65280.0, -1000.0, -64.0, -1.0, 0.0, 1.0, 63.0, 64.0, 1000.0, 65471.0, 65535.0, 65536.0}) {
        for (double half : {0.0, 0.5}) {
            mpfr_const_log2(t, MPFR_RNDN);
            mpfr_mul_d(t, t, (k + half) / 64, MPFR_RNDN);
            around(exps, mpfr_get_d(t, MPFR_RNDN), 2);
        }
    }
    for (double x : {0x1p-60, -0x1p-60}) around(exps, x, 2);
    // log: the slots' edges 1 + (i + 1/2)/128 and sqrt(2), at several exponents, and the subnormals' edge.
    for (int i = -38; i <= 53; ++i)
        for (double scale : {1.0, 2.0, 0.5, 0x1p600, 0x1p-1000})
            around(logs, (1 + (i + 0.5) / 128) * scale, 1);
    for (double scale : {1.0, 0x1p-1030}) around(logs, 0x1.6a09e667f3bcdp0 * scale, 2);
    around(logs, DBL_MIN, 2);
    // atan: the slots' edges (j + 1/2)/64 and their reciprocals, the edge of the first slot (3.5/64),
    // 1, and the ends 2^-27 and 2^60.
    for (int j = 0; j < 64; ++j) {
        around(atans, (j + 0.5) / 64, 1);
        around(atans, 64 / (j + 0.5), 1);
    }
    for (double x : {3.5 / 64, 64 / 3.5, 1.0, 0x1p-27, 0x1p60}) around(atans, x, 2);
    // sin, cos: pi/4's neighbours, the fast reduction's limit, and m pi/2 + d for |d| around the
    // 2^-40 below which the careful reduction takes over (and the kernels' 2^-26 and 2^-27).
    around(trig, 0x1.921fb54442d18p-1, 2);
    around(trig, 0x1.6ac5b262ca1ffp+849, 2);  // the double nearest a multiple of pi/2, within 2^-61
    around(trig, 1.6e6, 2);
    around(trig, -1.6e6, 2);
    for (double m : {1.0, 2.0, 3.0, 4.0, 7.0, 100.0, 255.0, 1e4, 1e6, 1.01e6, 2e6, 1e12})
        for (int e : {-20, -24, -26, -27, -30, -35, -39, -40, -41, -44})
            for (double sign : {1.0, -1.0}) {
                mpfr_const_pi(t, MPFR_RNDN);
                mpfr_mul_d(t, t, m / 2, MPFR_RNDN);
                mpfr_add_d(t, t, sign * std::ldexp(1.0, e), MPFR_RNDN);
                trig.push_back(mpfr_get_d(t, MPFR_RNDN));
                trig.push_back(-trig.back());
            }
    mpfr_clear(t);
}

void GenerateCases(Gen& g) {
    const double specials[] = {0.0, -0.0, 1, -1, 0.5, 2, 3, 0.1, 1.0 / 3, DBL_TRUE_MIN, -DBL_TRUE_MIN, 3 * DBL_TRUE_MIN,
                               DBL_MIN, -DBL_MIN, Step(DBL_MIN, -1), DBL_MAX, -DBL_MAX, Step(1, 1), Step(1, -1),
                               Step(1, 2), Step(1, -2), 1e-300, -1e-300, 1e300, -1e300, 0x1p-537, 0x1.8p-1070, 1e-10,
                               0x1p53, Step(0x1p53, 1), 1e15, 123456.789, -7.25};
    std::vector<double> points(std::begin(specials), std::end(specials));
    for (int i = 0; i < 300; ++i) points.push_back(g.AnyDouble());
    for (int i = 0; i < 300; ++i) points.push_back(g.LogUniform(-60, 60));
    for (int i = 0; i < 300; ++i) points.push_back(g.Random(-10, 10));

    // + - * / and the set operations: pairs of points, and pairs of intervals.
    for (const char* op : {"add", "sub", "mul", "div", "min", "max", "hull", "intersect"}) {
        for (int i = 0; i < 3000; ++i) {
            const double x = points[g.Bits() % points.size()], y = points[g.Bits() % points.size()];
            g.Add(op, x, x, y, y);
        }
        for (int i = 0; i < 1500; ++i) {
            double e[4];
            for (double& v : e) {
                const std::uint64_t pick = g.Bits() % 16;
                v = pick == 0 ? -kInf : pick == 1 ? kInf : pick == 2 ? 0.0 : points[g.Bits() % points.size()];
            }
            if (e[0] > e[1]) std::swap(e[0], e[1]);
            if (e[2] > e[3]) std::swap(e[2], e[3]);
            if (e[0] == kInf || e[1] == -kInf || e[2] == kInf || e[3] == -kInf) continue;
            g.Add(op, e[0], e[1], e[2], e[3]);
        }
        for (int i = 0; i < 1500; ++i) {  // narrow intervals, as a paving's boxes give, some holding 0
            const double x = g.Random(-4, 4), y = i % 2 ? g.Random(-4, 4) : points[g.Bits() % points.size()];
            const double wx = std::ldexp(g.Random(0, 1), -static_cast<int>(g.Bits() % 30));
            const double wy = std::fabs(y) * std::ldexp(g.Random(0, 1), -static_cast<int>(g.Bits() % 30));
            g.Add(op, x - wx, x + wx, y - wy, y + wy);
        }
    }
    // Integer powers, real powers.
    for (int i = 0; i < 3000; ++i) {
        const double x = i % 3 == 0 ? g.Random(-3, 3) : points[g.Bits() % points.size()];
        const double w = i % 2 ? 0 : std::fabs(x) * g.Random(0, 0.5);
        const int n = static_cast<int>(g.Bits() % 41) - 20;
        g.Add("pown", x - w, x + w, n, n);
        g.Add("sqr", x - w, x + w);
    }
    for (int n : {1023, 1024, -1074, -1075, 2147483647, -2147483647 - 1}) g.Add("pown", 2, 2, n, n);
    for (int i = 0; i < 3000; ++i) {
        const double x = i % 2 ? std::fabs(g.LogUniform(-30, 30)) : g.Random(0, 4), y = g.Random(-20, 20);
        const double wx = i % 3 ? 0 : x * g.Random(0, 0.5), wy = i % 3 ? 0 : g.Random(0, 2);
        g.Add("powr", x, x + wx, y, y + wy);
    }
    // The power kernel's edges: bases next to 1 with huge exponents, exponents at the ends of its
    // range (2^-500, 2^501) and beyond, results near overflow and underflow, subnormal bases.
    for (double b : {Step(1, 1), Step(1, -1), 1 + 0x1p-30, 1 - 0x1p-30, 2.0, 0.5, 3.0, 10.0, DBL_MAX, DBL_TRUE_MIN, 0x1p-1022})
        for (double e : {1e15, -1e15, 0x1p52, 1e300, 0x1p-500, Step(0x1p-500, -1), 0x1p501, Step(0x1p501, -1), -0x1p-500,
                         1023.99, 1024.0, 1074.0, 1075.0, -1074.5, 308.25, 0.5, -0.5, 1.0, -1.0})
            g.Add("powr", b, b, e, e);
    g.Add("powr", 0.5, 2, -3, 3);
    g.Add("powr", 0.5, 0.75, -3, -2);
    g.Add("powr", 1.5, 2, -3, 0.5);
    g.Add("powr", 0, 0, 1, 2);
    g.Add("powr", 0, 2, -1, 1);
    g.Add("powr", -2, -1, 1, 1);

    // One-argument functions: their hard points, points, and intervals around them.
    std::vector<double> trig;
    std::vector<double> ms;
    for (int m = -200; m <= 200; ++m) ms.push_back(m);
    for (double m : {1e3, 1e4 + 1, 1e6 + 3, 1e9 + 1, 6381956970095103.0 * 2, 0x1p40 + 1, 0x1p48 + 3})
        ms.push_back(m), ms.push_back(-m);
    trig = NearHalfPiMultiples(ms);
    for (double x : {0x1p50, Step(0x1p50, 1), Step(0x1p50, -1), 1e22, 1e300, 0x1.921fb54442d18p+0, 0.78, Step(0.78, 1)})
        trig.push_back(x), trig.push_back(-x);
    for (int i = 0; i < 400; ++i) trig.push_back(g.LogUniform(-40, 49));
    for (int i = 0; i < 400; ++i) trig.push_back(g.LogUniform(50, 1023));

    std::vector<double> exps{709.78, 709.782712893384, 709.79, 709.8, -708.39, -708.4, -745.13, -745.1332191019411,
                             -745.2, -744.44, 1e-17, -1e-17, 0.34657359027997264, -0.34657359027997264, 1e-300};
    for (int i = 0; i < 800; ++i) exps.push_back(g.Random(-750, 715));
    for (int i = 0; i < 200; ++i) exps.push_back(g.LogUniform(-1074, -1));
    std::vector<double> logs{0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcep-1, 0x1.6a09e667f3bccp0,
                             0x1.6a09e667f3bcdp0};
    for (int s = -20; s <= 20; ++s) logs.push_back(Step(1, s));
    for (int i = 0; i < 800; ++i) logs.push_back(std::fabs(g.AnyDouble()));
    for (int i = 0; i < 300; ++i) logs.push_back(std::fabs(g.LogUniform(-5, 5)));
    std::vector<double> atans{0.2, Step(0.2, 1), 0.41421356237309503, 1e20, 1e300, 0x1p-1000, 0.0625, Step(0.0625, 1)};
    for (int j = 1; j <= 8; ++j) atans.push_back(j / 8.0), atans.push_back(8.0 / j), atans.push_back(Step(j / 8.0, -1));
    for (int i = 0; i < 800; ++i) atans.push_back(g.LogUniform(-60, 60));
    KernelBoundaries(exps, logs, atans, trig);

    struct Unary {
        const char* op;
        const std::vector<double>* extra;
    };
    for (const Unary& u : {Unary{"neg", nullptr}, Unary{"abs", nullptr}, Unary{"sqrt", nullptr}, Unary{"exp", &exps},
                           Unary{"log", &logs}, Unary{"sin", &trig}, Unary{"cos", &trig}, Unary{"tan", &trig},
                           Unary{"tanpolefree", &trig}, Unary{"atan", &atans}}) {
        std::vector<double> xs = points;
        if (u.extra) xs.insert(xs.end(), u.extra->begin(), u.extra->end());
        for (double x : xs) g.Point(u.op, x);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double x = xs[i], y = xs[g.Bits() % xs.size()];
            g.Add(u.op, std::fmin(x, y), std::fmax(x, y));
            const double w = std::fabs(x) * std::ldexp(1.0, -static_cast<int>(g.Bits() % 50)) + 1e-300;
            g.Add(u.op, x - w, x + w * g.Random(0, 3));
        }
        for (double w : {0.1, 1.0, 3.0, 6.3}) g.Add(u.op, 1 - w, 1 + w);
        for (int i = 0; i < 300; ++i) {  // huge and a few quarter periods wide
            const double x = g.LogUniform(50, 53);
            const double y = Step(x, static_cast<int>(g.Bits() % 12) + 1);
            g.Add(u.op, std::fmin(x, y), std::fmax(x, y));
        }
        g.Add(u.op, -kInf, kInf);
        g.Add(u.op, -kInf, 0.5);
        g.Add(u.op, 0.5, kInf);
        g.Add(u.op, -kInf, -2);
        g.Add(u.op, 0, 0);
        g.Add(u.op, kInf, -kInf);  // empty
    }
    g.Add("pi", 0, 0);
    g.Add("e", 0, 0);
}

// ---- the exact values -------------------------------------------------------------------------

// Enough for every sample: directed roundings to double of the directed roundings at this
// precision are the directed roundings of the exact value.
constexpr mpfr_prec_t kPrec = 300;

// Owns one MPFR number. Copying is deleted because a copied mpfr_t would share its digits with the
// original and both destructors would release them.
struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, kPrec); }
    ~Big() { mpfr_clear(v); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
};

// A sample point.
struct Sample {
    double x;
};

// f at the sample points, as a narrow interval [lo, hi] of high precision. False where f is
// undefined there.
bool Exact(const std::string& op, const Sample& x, const Sample& y, mpfr_t lo, mpfr_t hi) {
    // A double has 53 significant bits, so both conversions to 300 bits are exact and the
    // operation below is the sole source of rounding.
    Big a, b;
    mpfr_set_d(a.v, x.x, MPFR_RNDN);
    mpfr_set_d(b.v, y.x, MPFR_RNDN);
    // The first pass rounds down into lo, the second up into hi, so the pair brackets the true
    // value; when it is representable, as for 1 + 2, both are equal. After a false return lo and
    // hi hold nothing usable.
    for (mpfr_rnd_t rnd : {MPFR_RNDD, MPFR_RNDU}) {
        mpfr_ptr r = rnd == MPFR_RNDD ? lo : hi;
        if (op == "add") mpfr_add(r, a.v, b.v, rnd);
        else if (op == "sub") mpfr_sub(r, a.v, b.v, rnd);
        else if (op == "mul") mpfr_mul(r, a.v, b.v, rnd);
        else if (op == "div") {
            if (mpfr_zero_p(b.v)) return false;
            mpfr_div(r, a.v, b.v, rnd);
        } else if (op == "min") mpfr_min(r, a.v, b.v, rnd);
        else if (op == "max") mpfr_max(r, a.v, b.v, rnd);
        else if (op == "neg") mpfr_neg(r, a.v, rnd);
        else if (op == "abs") mpfr_abs(r, a.v, rnd);
        else if (op == "sqr") mpfr_sqr(r, a.v, rnd);
        else if (op == "pown") {
            if (mpfr_zero_p(a.v) && y.x < 0) return false;
            mpfr_pow_si(r, a.v, static_cast<long>(y.x), rnd);
        } else if (op == "powr") {
            // Defined for a positive base with any exponent, and for a zero base with a positive
            // exponent. 0^0 counts as undefined here, although mpfr_pow would return 1.
            if (mpfr_sgn(a.v) < 0 || (mpfr_zero_p(a.v) && mpfr_sgn(b.v) <= 0)) return false;
            mpfr_pow(r, a.v, b.v, rnd);
        } else if (op == "sqrt") {
            if (mpfr_sgn(a.v) < 0) return false;
            mpfr_sqrt(r, a.v, rnd);
        } else if (op == "exp") mpfr_exp(r, a.v, rnd);
        else if (op == "log") {
            if (mpfr_sgn(a.v) <= 0) return false;
            mpfr_log(r, a.v, rnd);
        } else if (op == "sin") mpfr_sin(r, a.v, rnd);
        else if (op == "cos") mpfr_cos(r, a.v, rnd);
        else if (op == "tan") mpfr_tan(r, a.v, rnd);
        else if (op == "atan") mpfr_atan(r, a.v, rnd);
        else return false;
    }
    return true;
}

// ---- the check --------------------------------------------------------------------------------

struct Stats {
    long cases = 0, failures = 0;
    double max_ulps = 0;  // widest point result, in ulps of its larger bound
};

// Measures the width in units of the gap just above the larger magnitude: [1, 1 + 2^-52] gives 1.
// A result with an infinite bound counts as 0, so an overflowing point is not reported as too
// wide.
double Ulps(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return 0;
    const double m = std::fmax(std::fabs(lo), std::fabs(hi));
    const double ulp = std::nextafter(m, kInf) - m;
    return (hi - lo) / ulp;
}

std::string Describe(const Case& c, double lo, double hi) {
    std::ostringstream s;
    s.precision(17);
    s << c.op << " [" << c.a[0] << ", " << c.a[1] << "] [" << c.b[0] << ", " << c.b[1] << "] -> [" << lo << ", " << hi
      << "]  (" << Hex(c.a[0]) << " " << Hex(c.a[1]) << " " << Hex(c.b[0]) << " " << Hex(c.b[1]) << ")";
    return s.str();
}

// Says whether b is a second interval, to be tested for emptiness and sampled. pown is left out
// because its b is a single integer exponent.
bool IsBinary(const std::string& op) {
    return op == "add" || op == "sub" || op == "mul" || op == "div" || op == "min" || op == "max" || op == "powr" ||
           op == "hull" || op == "intersect";
}
bool IsTrig(const std::string& op) { return op == "sin" || op == "cos" || op == "tan" || op == "tanpolefree"; }

// The points of [lo, hi] to try: its (finite stand-ins of) endpoints, the midpoint, a few more.
std::vector<Sample> Samples(double lo, double hi, std::mt19937_64& rng) {
    std::vector<Sample> s;
    // Infinite ends are replaced by the largest finite doubles, so [-inf, -2] is sampled from
    // -DBL_MAX to -2. For a point interval the first sample is the point itself, which Check
    // relies on.
    const double flo = std::fmax(lo, -DBL_MAX), fhi = std::fmin(hi, DBL_MAX);
    s.push_back({flo});
    if (fhi != flo) {
        s.push_back({fhi});
        // Halving before adding keeps the midpoint finite where flo + fhi would overflow.
        s.push_back({flo / 2 + fhi / 2});
        for (int i = 0; i < 3; ++i) {
            const double t = std::uniform_real_distribution<double>(0, 1)(rng);
            const double v = flo + t * (fhi - flo);
            // fhi - flo can overflow to infinity, and rounding can carry v past an end; such
            // values are dropped, since a point outside the interval would raise a false failure.
            if (std::isfinite(v) && v >= flo && v <= fhi) s.push_back({v});
        }
        if (flo < 0 && fhi > 0) s.push_back({0.0});
    }
    return s;
}

// Which extrema of sin (shift 0) or cos (shift 1) lie in [lo, hi] (finite): the residues modulo 4
// of the m with m pi/2 inside, for sin (m + shift) = 1 mod 4 is a maximum and 3 a minimum. Decided
// at a precision that holds the integer part of lo / (pi/2) for any double.
void Extrema(double lo, double hi, int shift, bool& max_inside, bool& min_inside) {
    max_inside = min_inside = false;
    // 7 exceeds a full period of about 6.283, so both extrema are inside. It also bounds the loop
    // below: a width of 7 spans at most 5 multiples of pi/2, well within 8 passes.
    if (hi - lo > 7) {
        max_inside = min_inside = true;
        return;
    }
    mpfr_t p, m, v, r;
    // The cast null pointer ends the variadic list; mpfr_clears needs the same terminator.
    mpfr_inits2(1400, p, m, v, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(p, MPFR_RNDN);
    mpfr_div_2ui(p, p, 1, MPFR_RNDN);
    mpfr_set_d(m, lo, MPFR_RNDN);
    mpfr_div(m, m, p, MPFR_RNDN);
    // m is now the first integer with m pi/2 >= lo, and the loop walks upwards from it until it
    // passes hi.
    mpfr_ceil(m, m);
    for (int j = 0; j < 8; ++j, mpfr_add_ui(m, m, 1, MPFR_RNDN)) {
        mpfr_mul(v, m, p, MPFR_RNDN);
        if (mpfr_cmp_d(v, hi) > 0) break;
        mpfr_add_si(r, m, shift, MPFR_RNDN);
        mpfr_div_2ui(r, r, 2, MPFR_RNDN);
        mpfr_frac(r, r, MPFR_RNDN);  // in (-1, 1): the residue / 4
        const double q = mpfr_get_d(r, MPFR_RNDN) * 4;
        // Adding 4 folds negative residues into 0..3. For sin at -pi/2, m = -1 gives q = -1 and
        // residue 3, a minimum; for cos at 0, m + shift = 1 gives residue 1, a maximum.
        const long residue = (static_cast<long>(std::lround(q)) + 4) % 4;
        if (residue == 1) max_inside = true;
        if (residue == 3) min_inside = true;
    }
    mpfr_clears(p, m, v, r, static_cast<mpfr_ptr>(nullptr));
}

// Whether [lo, hi] (finite) holds some pi/2 + k pi, decided at a precision that holds the
// integer part of lo / pi for any double.
bool HoldsPole(double lo, double hi) {
    // Finds the first pole at or above lo and compares it with hi. For [1, 2], 1/pi - 0.5 = -0.18
    // rounds up to k = 0, and the pole 1.571 <= 2 is inside; for [2, 3], k = 1 gives 4.712, which
    // is outside.
    mpfr_t t, p;
    mpfr_inits2(1400, t, p, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(p, MPFR_RNDN);
    mpfr_set_d(t, lo, MPFR_RNDN);
    mpfr_div(t, t, p, MPFR_RNDN);
    mpfr_sub_d(t, t, 0.5, MPFR_RNDN);
    mpfr_ceil(t, t);  // the first k with (k + 1/2) pi >= lo
    mpfr_add_d(t, t, 0.5, MPFR_RNDN);
    mpfr_mul(t, t, p, MPFR_RNDN);
    const bool holds = mpfr_cmp_d(t, hi) <= 0;
    mpfr_clears(t, p, static_cast<mpfr_ptr>(nullptr));
    return holds;
}

// An interval reaching to infinity contains infinitely many poles. Testing that first also keeps
// infinities out of HoldsPole, which needs finite ends.
bool HoldsPoleOrUnbounded(double lo, double hi) {
    return !std::isfinite(lo) || !std::isfinite(hi) || HoldsPole(lo, hi);
}

// ---- the kernels' constants ----------------------------------------------------------------

int SignificantBits(double x) {
    if (x == 0) return 0;
    int e;
    const double m = std::frexp(std::fabs(x), &e);  // m 2^53 is an integer
    const auto bits = static_cast<std::uint64_t>(std::ldexp(m, 53));
    return 53 - __builtin_ctzll(bits);
}

// Whether {hi, lo} is the nearest double to v and the nearest double to the rest.
bool IsPair(const kernels::Pair& p, const mpfr_t v) {
    Big rest;
    mpfr_sub_d(rest.v, v, p.hi, MPFR_RNDN);  // exact at 300 bits
    return p.hi == mpfr_get_d(v, MPFR_RNDN) && p.lo == mpfr_get_d(rest.v, MPFR_RNDN);
}

// |v - a - b - c| < bound.
bool Within(const mpfr_t v, double a, double b, double c, double bound) {
    Big d;
    mpfr_sub_d(d.v, v, a, MPFR_RNDN);
    mpfr_sub_d(d.v, d.v, b, MPFR_RNDN);
    mpfr_sub_d(d.v, d.v, c, MPFR_RNDN);
    mpfr_abs(d.v, d.v, MPFR_RNDN);
    return mpfr_cmp_d(d.v, bound) < 0;
}

// What the proofs in kernels.h take from the tables; the failures, each shown.
long CheckTables() {
    long failures = 0;
    const auto expect = [&failures](bool ok, const char* what, int i) {
        if (!ok && failures++ < 30) std::printf("FAIL tables: %s [%d]\n", what, i);
    };
    Big v, w;
    for (int j = 0; j < 64; ++j) {
        mpfr_set_si(v.v, j, MPFR_RNDN);
        mpfr_div_ui(v.v, v.v, 64, MPFR_RNDN);
        mpfr_exp2(v.v, v.v, MPFR_RNDN);
        expect(IsPair(kernels::kExp2[j], v.v), "kExp2: 2^(j/64)", j);
    }
    mpfr_const_log2(v.v, MPFR_RNDN);
    expect(Within(v.v, kernels::kLn2Hi, kernels::kLn2Lo, 0, 2e-31) && SignificantBits(kernels::kLn2Hi) <= 42 &&
               std::ldexp(kernels::kLn2Hi, 42) == std::floor(std::ldexp(kernels::kLn2Hi, 42)),
           "ln 2", 0);
    mpfr_div_ui(v.v, v.v, 64, MPFR_RNDN);
    expect(Within(v.v, kernels::kExpL1, kernels::kExpL2, 0, 2e-30) && SignificantBits(kernels::kExpL1) <= 36,
           "ln2 / 64", 0);
    for (int i = -37; i <= 53; ++i) {
        const double inv = kernels::kLogInv[i + 37], c = 1 + i / 128.0;
        // |m inv - 1| <= 0.0054946 over the slot's m (and m in [sqrt(1/2), sqrt(2))).
        const double mlo = std::fmax(c - 1 / 256.0, 0x1.6a09e667f3bccp-1), mhi = std::fmin(c + 1 / 256.0, 0x1.6a09e667f3bcdp0);
        expect(SignificantBits(inv) <= 24 && (i != 0 || inv == 1) && std::fabs(mlo * inv - 1) < 0.0054946 &&
                   std::fabs(mhi * inv - 1) < 0.0054946,
               "kLogInv", i);
        const kernels::Pair& l = kernels::kLogOfInv[i + 37];
        mpfr_set_d(v.v, inv, MPFR_RNDN);
        mpfr_log(v.v, v.v, MPFR_RNDN);
        mpfr_neg(v.v, v.v, MPFR_RNDN);
        mpfr_sub_d(w.v, v.v, l.hi, MPFR_RNDN);
        expect(std::ldexp(l.hi, 42) == std::floor(std::ldexp(l.hi, 42)) && std::fabs(l.hi) < 0.35 &&
                   l.lo == mpfr_get_d(w.v, MPFR_RNDN),
               "kLogOfInv: -log(inv)", i);
    }
    for (int j = 0; j <= 64; ++j) {
        mpfr_set_si(v.v, j, MPFR_RNDN);
        mpfr_div_ui(v.v, v.v, 64, MPFR_RNDN);
        mpfr_atan(v.v, v.v, MPFR_RNDN);
        expect(IsPair(kernels::kAtanOf[j], v.v), "kAtanOf: atan(j/64)", j);
        mpfr_const_pi(w.v, MPFR_RNDN);
        mpfr_div_2ui(w.v, w.v, 1, MPFR_RNDN);
        mpfr_sub(w.v, w.v, v.v, MPFR_RNDN);
        expect(IsPair(kernels::kHalfPiMinusAtanOf[j], w.v), "kHalfPiMinusAtanOf: pi/2 - atan(j/64)", j);
    }
    mpfr_const_pi(v.v, MPFR_RNDN);
    mpfr_div_2ui(v.v, v.v, 1, MPFR_RNDN);
    expect(Within(v.v, kernels::kHalfPi1, kernels::kHalfPi2, kernels::kHalfPi3, 1.1e-37) &&
               SignificantBits(kernels::kHalfPi1) <= 33 && SignificantBits(kernels::kHalfPi2) <= 33,
           "pi / 2 in three parts", 0);
    // The series' coefficients: the nearest doubles to 1/n!, (-1)^n/(2n+1)!, (-1)^n/(2n)!, (-1)^(n+1)/n, (-1)^n/(2n+1).
    const auto coefficient = [&](double c, long num_sign, long factorial_of, long divisor) {
        mpfr_fac_ui(v.v, static_cast<unsigned long>(factorial_of), MPFR_RNDN);
        mpfr_mul_ui(v.v, v.v, static_cast<unsigned long>(divisor), MPFR_RNDN);
        mpfr_ui_div(v.v, 1, v.v, MPFR_RNDN);
        if (num_sign < 0) mpfr_neg(v.v, v.v, MPFR_RNDN);
        return c == mpfr_get_d(v.v, MPFR_RNDN);
    };
    for (int n = 3; n <= 6; ++n) expect(coefficient(kernels::kExpC[n - 3], 1, n, 1), "kExpC", n);
    for (int n = 1; n <= 8; ++n) expect(coefficient(kernels::kSinC[n - 1], n % 2 ? -1 : 1, 2 * n + 1, 1), "kSinC", n);
    for (int n = 2; n <= 8; ++n) expect(coefficient(kernels::kCosC[n - 2], n % 2 ? -1 : 1, 2 * n, 1), "kCosC", n);
    for (int n = 3; n <= 8; ++n) expect(coefficient(kernels::kLogC[n - 3], n % 2 ? 1 : -1, 0, n), "kLogC", n);
    for (int n = 1; n <= 7; ++n) expect(coefficient(kernels::kAtanC[n - 1], n % 2 ? -1 : 1, 0, 2 * n + 1), "kAtanC", n);
    return failures;
}

int Check(const char* cases_path, const char* results_path) {
    std::ifstream cases_in(cases_path), results_in(results_path);
    if (!cases_in || !results_in) {
        std::fprintf(stderr, "mpfr-check: cannot read %s or %s\n", cases_path, results_path);
        return 2;
    }
    std::map<std::string, Stats> stats;
    stats["tables"] = {1, CheckTables(), 0};
    std::mt19937_64 rng(5);
    std::string line, result;
    long shown = 0, n = 0;
    Big lo, hi;
    while (std::getline(cases_in, line)) {
        if (!std::getline(results_in, result)) {
            std::fprintf(stderr, "mpfr-check: the results stop at case %ld\n", n + 1);
            return 1;
        }
        ++n;
        std::istringstream cs(line), rs(result);
        Case c;
        std::string h[4], rlo, rhi;
        cs >> c.op >> h[0] >> h[1] >> h[2] >> h[3];
        rs >> rlo >> rhi;
        c.a[0] = FromHex(h[0]), c.a[1] = FromHex(h[1]), c.b[0] = FromHex(h[2]), c.b[1] = FromHex(h[3]);
        const double r_lo = FromHex(rlo), r_hi = FromHex(rhi);
        Stats& st = stats[c.op];
        ++st.cases;
        std::string why;  // the first reason the case fails
        const auto fail = [&why](const char* reason) {
            if (why.empty()) why = reason;
        };
        const bool a_empty = !(c.a[0] <= c.a[1]), b_empty = IsBinary(c.op) && !(c.b[0] <= c.b[1]);
        const bool r_empty = !(r_lo <= r_hi);
        if (std::isnan(r_lo) || std::isnan(r_hi)) fail("NaN bound");
        if (!r_empty && (r_lo == kInf || r_hi == -kInf)) fail("a bound at the wrong infinity");

        if (c.op == "pi" || c.op == "e") {
            Big v;
            if (c.op == "pi") mpfr_const_pi(v.v, MPFR_RNDN);
            else {
                mpfr_set_ui(v.v, 1, MPFR_RNDN);
                mpfr_exp(v.v, v.v, MPFR_RNDN);
            }
            if (!(mpfr_cmp_d(v.v, r_lo) > 0 && mpfr_cmp_d(v.v, r_hi) < 0 && std::nextafter(r_lo, kInf) == r_hi))
                fail("not the two doubles around the constant");
        } else if (c.op == "hull" || c.op == "intersect") {
            double want_lo, want_hi;
            if (c.op == "hull") {
                want_lo = a_empty ? c.b[0] : b_empty ? c.a[0] : std::fmin(c.a[0], c.b[0]);
                want_hi = a_empty ? c.b[1] : b_empty ? c.a[1] : std::fmax(c.a[1], c.b[1]);
            } else {
                want_lo = std::fmax(c.a[0], c.b[0]);
                want_hi = std::fmin(c.a[1], c.b[1]);
            }
            if (!(want_lo <= want_hi) ? !r_empty : (r_lo != want_lo || r_hi != want_hi)) fail("wrong set");
        } else if (c.op == "tanpolefree") {
            if (r_lo == 1 && !a_empty && HoldsPoleOrUnbounded(c.a[0], c.a[1]))
                fail("called free of poles, but holds one");
            if (r_lo == 0 && c.a[0] == c.a[1] && std::isfinite(c.a[0])) fail("a point called a pole");
        } else if (a_empty || b_empty) {
            if (!r_empty) fail("empty in, not empty out");
        } else {
            std::vector<Sample> xs = Samples(c.a[0], c.a[1], rng), ys{{0}};
            if ((c.op == "sin" || c.op == "cos") && std::isfinite(c.a[0]) && std::isfinite(c.a[1]) && !r_empty) {
                bool max_inside, min_inside;
                Extrema(c.a[0], c.a[1], c.op == "cos", max_inside, min_inside);
                if ((max_inside && r_hi < 1) || (min_inside && r_lo > -1)) fail("misses an extremum inside");
            }
            if (IsBinary(c.op)) ys = Samples(c.b[0], c.b[1], rng);
            if (c.op == "pown") ys = {{c.b[0]}};
            const bool tan_pole = c.op == "tan" && HoldsPoleOrUnbounded(c.a[0], c.a[1]);
            for (const Sample& x : xs)
                for (const Sample& y : ys) {
                    if (!Exact(c.op, x, y, lo.v, hi.v)) continue;
                    if (tan_pole && !(r_lo == -kInf && r_hi == kInf)) {
                        fail("holds a pole but is not Entire()");
                        break;
                    }
                    if (r_empty || mpfr_cmp_d(lo.v, r_lo) < 0 || mpfr_cmp_d(hi.v, r_hi) > 0) {
                        std::ostringstream s;
                        s.precision(17);
                        s << "misses f(";
                        s << x.x;
                        if (IsBinary(c.op)) s << ", " << y.x;
                        s << ") = " << mpfr_get_d(lo.v, MPFR_RNDN);
                        if (why.empty()) why = s.str();
                        break;
                    }
                }
            const bool point = c.a[0] == c.a[1] && (!IsBinary(c.op) || c.b[0] == c.b[1]);
            const bool ieee = c.op == "add" || c.op == "sub" || c.op == "mul" || c.op == "div" || c.op == "sqrt";
            if (point && ieee && Exact(c.op, xs[0], ys[0], lo.v, hi.v)) {
                const double want_lo = mpfr_get_d(lo.v, MPFR_RNDD), want_hi = mpfr_get_d(hi.v, MPFR_RNDU);
                if (r_lo != want_lo || r_hi != want_hi) fail("not the directed roundings of the exact value");
            }
            const bool elementary = c.op == "exp" || c.op == "log" || c.op == "atan" || c.op == "powr" || IsTrig(c.op);
            if (point && !r_empty) {
                const double ulps = Ulps(r_lo, r_hi);
                st.max_ulps = std::fmax(st.max_ulps, ulps);
                if (elementary && ulps > 12) fail("a point result wider than 12 ulps");
            }
        }
        if (!why.empty()) {
            ++st.failures;
            if (shown++ < 30) std::printf("FAIL %s: %s\n", Describe(c, r_lo, r_hi).c_str(), why.c_str());
        }
    }
    if (std::getline(results_in, result)) {
        std::fprintf(stderr, "mpfr-check: more results than cases\n");
        return 1;
    }
    long failures = 0;
    std::printf("%-12s %8s %8s %s\n", "operation", "cases", "failed", "widest point result (ulps)");
    for (const auto& [op, st] : stats) {
        std::printf("%-12s %8ld %8ld %.1f\n", op.c_str(), st.cases, st.failures, st.max_ulps);
        failures += st.failures;
    }
    std::printf("%ld cases, %ld failed\n", n, failures);
    return failures == 0 && n > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "cases") == 0) {
        Gen g;
        GenerateCases(g);
        // Five fields a line, the operation and the bounds of a and b in hex, in the order in
        // which Check reads them back.
        for (const Case& c : g.cases)
            std::printf("%s %s %s %s %s\n", c.op.c_str(), Hex(c.a[0]).c_str(), Hex(c.a[1]).c_str(), Hex(c.b[0]).c_str(),
                        Hex(c.b[1]).c_str());
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "check") == 0) return Check(argv[2], argv[3]);
    std::fprintf(stderr, "usage: mpfr-check cases | mpfr-check check CASES RESULTS\n");
    return 2;
}
