/*
 * Brackets a decimal number between neighbouring doubles and checks the spelling of numerals.
 * EncloseDecimal strips zeros, settles numbers far outside the double range from their digit
 * count, and passes the rest to RoundDown. That takes a guess from strtod and steps it one double
 * at a time until CompareToDouble, which works in big integers with no rounding, confirms it.
 * IsDecimalNumeral is independent of this path.
 */
#include "decimal.h"

#include "doubles.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// Non-negative integers of any size, as little-endian 32-bit limbs: just what the
// comparison of a decimal against a double needs.
class Natural {
public:
    explicit Natural(std::uint64_t v) {
        while (v) {
            limbs_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }
    static Natural FromDigits(std::string_view digits) {
        Natural n(0);
        std::size_t i = 0;
        const std::size_t head = digits.size() % 9;
        // The first chunk takes the odd digits so that the others hold nine; 10^9 still fits 32
        // bits. No digits leave no limbs, which is zero.
        for (std::size_t chunk = head ? head : 9; i < digits.size(); chunk = 9) {
            std::uint32_t part = 0, scale = 1;
            for (std::size_t j = 0; j < chunk; ++j, ++i) {
                part = part * 10 + static_cast<std::uint32_t>(digits[i] - '0');
                scale *= 10;
            }
            n.MulAdd(scale, part);
        }
        return n;
    }

    void MulAdd(std::uint32_t m, std::uint32_t add) {
        std::uint64_t carry = add;
        for (std::uint32_t& limb : limbs_) {
            // Cannot overflow: (2^32 - 1)^2 plus a 32-bit carry stays below 2^64.
            const std::uint64_t t = static_cast<std::uint64_t>(limb) * m + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
    void MulPow10(std::int64_t k) {
        for (; k >= 9; k -= 9) MulAdd(1000000000u, 0);
        std::uint32_t rest = 1;
        for (; k > 0; --k) rest *= 10;
        MulAdd(rest, 0);
    }
    void ShiftLeft(std::int64_t bits) {
        if (limbs_.empty()) return;
        limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0u);
        const int s = static_cast<int>(bits % 32);
        // Without this return, the shift by 32 - s below would be by 32, undefined for a 32-bit
        // limb.
        if (s == 0) return;
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint32_t next = limb >> (32 - s);
            limb = limb << s | carry;
            carry = next;
        }
        if (carry) limbs_.push_back(carry);
    }
    friend int Compare(const Natural& a, const Natural& b) {
        // More limbs means larger only because the top limb is never zero.
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

private:
    std::vector<std::uint32_t> limbs_;  // no leading zero limb
};

// The sign of n - v, for n = digits * 10^exp10 > 0 and a finite v >= 0.
int CompareToDouble(const Natural& digits, std::int64_t exp10, double v) {
    if (v == 0) return 1;
    int e = 0;
    const double f = std::frexp(v, &e);  // v = f * 2^e, 0.5 <= f < 1
    Natural left = digits;
    // Exact, as a double has 53 significant bits.
    Natural right(static_cast<std::uint64_t>(std::ldexp(f, 53)));
    const std::int64_t q = e - 53;       // v = right * 2^q
    // A negative power moves to the other side as a positive one, so both stay integers. For 15 *
    // 10^-1 against 1.5, right becomes 0.75 * 2^53 * 10 and left 15 * 2^52: equal.
    if (exp10 >= 0)
        left.MulPow10(exp10);
    else
        right.MulPow10(-exp10);
    if (q >= 0)
        right.ShiftLeft(q);
    else
        left.ShiftLeft(-q);
    return Compare(left, right);
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

constexpr double kMax = std::numeric_limits<double>::max();

// The largest double <= digits * 10^exp10 (digits without leading zeros, non-empty) and
// whether it is equal; +inf when the number exceeds the largest double.
double RoundDown(std::string_view digits, std::int64_t exp10, bool& exact) {
    const Natural n = Natural::FromDigits(digits);
    // A first guess from the C library (no decimal point, so no locale), then corrected.
    const std::string text = std::string(digits) + "e" + std::to_string(exp10);
    double v = std::strtod(text.c_str(), nullptr);
    // An overflowed guess is infinite, which CompareToDouble does not accept.
    if (!(v <= kMax)) v = kMax;
    int c = CompareToDouble(n, exp10, v);
    while (c < 0) {
        v = std::nextafter(v, 0.0);
        c = CompareToDouble(n, exp10, v);
    }
    // Climbs while the next double is still <= the number; passing the largest finite one means
    // overflow.
    while (c > 0) {
        const double up = std::nextafter(v, kInf);
        if (up == kInf) {
            exact = false;
            return kInf;
        }
        const int cu = CompareToDouble(n, exp10, up);
        if (cu < 0) break;
        v = up;
        c = cu;
    }
    exact = c == 0;
    return v;
}

// The digits of n + 1 for a string of decimal digits n.
std::string PlusOne(std::string_view digits) {
    std::string s(digits);
    std::size_t i = s.size();
    while (i > 0 && s[i - 1] == '9') s[--i] = '0';
    // All nines: "999" has become "000" and gains a leading 1, while "199" just becomes "200".
    if (i == 0)
        s.insert(s.begin(), '1');
    else
        ++s[i - 1];
    return s;
}

}  // namespace

DecimalBounds EncloseDecimal(std::string_view digits, std::int64_t exp10) {
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    // Trailing zeros move into the exponent: "1500" with exponent 0 becomes "15" with 2.
    while (!digits.empty() && digits.back() == '0') {
        digits.remove_suffix(1);
        ++exp10;
    }
    if (digits.empty()) return {true, 0.0, 0.0};
    const auto n = static_cast<std::int64_t>(digits.size());
    // The number lies in [10^(n-1+exp10), 10^(n+exp10)).
    if (n - 1 + exp10 > 308) return {false, kInf, kInf};
    // Below 10^-325, so under the smallest subnormal. The two range checks also keep the powers of
    // ten in CompareToDouble small.
    if (n + exp10 < -324) return {true, 0.0, std::numeric_limits<double>::denorm_min()};

    constexpr std::size_t kKept = 800;
    bool exact = false;
    if (digits.size() > kKept) {
        const std::string_view kept = digits.substr(0, kKept);
        // Each dropped digit raises the exponent by one, keeping the place value of the kept ones.
        const std::int64_t e = exp10 + static_cast<std::int64_t>(digits.size() - kKept);
        const double lo = RoundDown(kept, e, exact);
        const std::string above = PlusOne(kept);
        double hi = RoundDown(above, e, exact);
        // Here exact refers to the second call, on the truncation plus one; if that is no double,
        // hi must step up past it.
        if (!exact) hi = std::nextafter(hi, kInf);
        return {hi != kInf, lo, hi};
    }
    const double lo = RoundDown(digits, exp10, exact);
    // After an overflow lo is already +inf and stays there, so finite comes out false.
    const double hi = exact ? lo : std::nextafter(lo, kInf);
    return {hi != kInf, lo, hi};
}

bool IsDecimalNumeral(std::string_view t) {
    std::size_t i = 0, digits = 0;
    const auto sign = [&] {
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    };
    const auto run = [&] {
        std::size_t n = 0;
        for (; i < t.size() && IsDigitChar(t[i]); ++i) ++n;
        return n;
    };
    sign();
    digits = run();
    if (i < t.size() && t[i] == '.') {
        ++i;
        digits += run();
    }
    // Rejects a lone sign or point, yet accepts "3." and ".5".
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        sign();
        if (run() == 0) return false;
    }
    // Anything left over, such as a space, makes it no numeral.
    return i == t.size();
}
