#!/usr/bin/env python3
"""Writes the constants of the elementary kernels (src/rinterval/kernels.h) from 400-bit values:

    python3 tests/rinterval/kernel_tables.py src/rinterval/kernel_tables.h

Needs Debian's python3-mpmath; the build and the tests do not run it (mpfr-check checks the header
it wrote against MPFR).
"""
import sys

import mpmath as mp

if len(sys.argv) == 2 and sys.argv[1] in ('-h', '--help'):
    print(__doc__)
    sys.exit(0)
if len(sys.argv) != 2 or sys.argv[1].startswith('-'):
    print(__doc__, file=sys.stderr)
    sys.exit(2)
mp.mp.prec = 400
def rn(x):
    with mp.workprec(53):
        return float(+mp.mpf(x))
def split(x):
    hi = rn(x); return hi, rn(x - mp.mpf(hi))
def trunc_bits(x, bits):
    e = mp.floor(mp.log(abs(x), 2)); q = mp.mpf(2) ** (e - bits + 1)
    return float(mp.floor(x / q) * q)
def h(v):
    return float(v).hex() if v != 0 else "0.0"
out = []
w = out.append
ln2 = mp.log(2); pi2 = mp.pi / 2
w("#pragma once")
w("// The constants of the elementary kernels (kernels.h), written by tests/rinterval/kernel_tables.py from")
w("// 400-bit values; mpfr-check checks every one against MPFR. A pair {hi, lo} is the nearest double")
w("// to the value and the nearest double to the rest: hi + lo is within 2^-105 of it, relatively.")
w("// Private to src/rinterval.")
w("")
w("namespace kernels {")
w("")
w("struct Pair {")
w("    double hi, lo;")
w("};")
w("")
w("// exp: x = k ln2/64 + r. kExpL1 has 36 significant bits, so k * kExpL1 is exact for |k| < 2^17;")
w("// |ln2/64 - kExpL1 - kExpL2| < 2e-30.")
L = ln2 / 64; L1 = trunc_bits(L, 36); L2 = rn(L - L1)
w("inline constexpr double kExpInvL = %s;  // 64 / ln 2, rounded" % h(rn(64 / ln2)))
w("inline constexpr double kExpL1 = %s, kExpL2 = %s;" % (h(L1), h(L2)))
w("// 2^(j/64), j = 0 .. 63.")
w("inline constexpr Pair kExp2[64] = {")
for j in range(64):
    a, b = split(mp.mpf(2) ** (mp.mpf(j) / 64)); w("    {%s, %s}," % (h(a), h(b)))
w("};")
w("")
w("// log: x = 2^e m, m in [sqrt(1/2), sqrt(2)), i = the nearest integer to 128 (m - 1), in [-37, 53];")
w("// kLogInv[i + 37] = 1 / (1 + i/128) to 24 significant bits (1 for i = 0), kLogOfInv = -log of it,")
w("// hi a multiple of 2^-42 (so that e ln2hi + hi is exact), lo the nearest double to the rest.")
ln2hi = float.fromhex('0x1.62e42fefa38p-1')
w("inline constexpr double kLn2Hi = %s;  // 42 significant bits" % h(ln2hi))
w("inline constexpr double kLn2Lo = %s;  // |ln2 - kLn2Hi - kLn2Lo| < 2e-31" % h(rn(ln2 - ln2hi)))
invs = []; logs = []
for i in range(-37, 54):
    c = 1 + mp.mpf(i) / 128
    if i == 0:
        inv = 1.0
    else:
        s = mp.mpf(2) ** (mp.floor(mp.log(1 / c, 2)) - 23)
        inv = float(mp.nint((1 / c) / s) * s)
    lc = -mp.log(mp.mpf(inv)); q = mp.mpf(2) ** -42
    hi = float(mp.nint(lc / q) * q); lo = rn(lc - hi)
    invs.append(inv); logs.append((hi, lo))
w("inline constexpr double kLogInv[91] = {")
for k in range(0, 91, 4):
    w("    " + " ".join("%s," % h(v) for v in invs[k:k + 4]))
w("};")
w("inline constexpr Pair kLogOfInv[91] = {")
for a, b in logs:
    w("    {%s, %s}," % (h(a), h(b)))
w("};")
w("")
w("// atan: kAtanOf[j] = atan(j/64), kHalfPiMinusAtanOf[j] = pi/2 - atan(j/64), j = 0 .. 64.")
w("inline constexpr Pair kAtanOf[65] = {")
for j in range(65):
    a, b = split(mp.atan(mp.mpf(j) / 64)); w("    {%s, %s}," % (h(a), h(b)))
w("};")
w("inline constexpr Pair kHalfPiMinusAtanOf[65] = {")
for j in range(65):
    a, b = split(pi2 - mp.atan(mp.mpf(j) / 64)); w("    {%s, %s}," % (h(a), h(b)))
w("};")
w("")
P1 = trunc_bits(pi2, 33); P2 = trunc_bits(pi2 - P1, 33); P3 = rn(pi2 - P1 - P2)
w("// sin, cos: x = k pi/2 + r for |k| <= 2^20. kHalfPi1 and kHalfPi2 have at most 33 significant bits,")
w("// so k kHalfPi1 and k kHalfPi2 are exact; |pi/2 - kHalfPi1 - kHalfPi2 - kHalfPi3| < 1.1e-37.")
w("inline constexpr double kTwoOverPi = %s;  // rounded" % h(rn(2 / mp.pi)))
w("inline constexpr double kHalfPi1 = %s, kHalfPi2 = %s, kHalfPi3 = %s;" % (h(P1), h(P2), h(P3)))
w("")
def coefs(name, vals, comment):
    w("// " + comment)
    w("inline constexpr double %s[%d] = {%s};" % (name, len(vals), ", ".join(h(rn(v)) for v in vals)))
f = mp.factorial
coefs("kExpC", [1 / f(n) for n in range(3, 7)], "1/n!, n = 3 .. 6, rounded")
coefs("kSinC", [(-1) ** n / f(2 * n + 1) for n in range(1, 9)], "(-1)^n / (2n+1)!, n = 1 .. 8, rounded")
coefs("kCosC", [(-1) ** n / f(2 * n) for n in range(2, 9)], "(-1)^n / (2n)!, n = 2 .. 8, rounded")
coefs("kLogC", [(-1) ** (n + 1) / mp.mpf(n) for n in range(3, 9)], "(-1)^(n+1) / n, n = 3 .. 8, rounded")
coefs("kAtanC", [(-1) ** n / mp.mpf(2 * n + 1) for n in range(1, 8)], "(-1)^n / (2n+1), n = 1 .. 7, rounded")
w("")
w("}  // namespace kernels")
open(sys.argv[1], "w").write("\n".join(out) + "\n")
