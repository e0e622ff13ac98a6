#pragma once
// An independent reference for the set language: whether a point is in the set, decided
// from the parse tree (never the compiled program) with MPFR intervals of kReferenceBits
// bits, each bound rounded outwards. Decimals are read from the formula's own text, so
// 0.1 and 2.0000000000000001 are the exact decimals. Where those intervals cannot
// decide (the point within the reference's own error of the boundary, an argument that
// may touch a domain edge, a constant exponent that may or may not be an integer at a
// base <= 0) the answer is CannotTell, never a guess.
#include <memory>
#include <string>
#include <string_view>

inline constexpr long kReferenceBits = 256;

enum class Membership { In, Out, CannotTell };

class ReferenceSet {
public:
    // Parses text with the language's parser; false (and `error` says why) when it does not
    // parse. The formula's meaning is then the reference's own.
    bool Parse(std::string_view text, std::string& error);
    // The point (x, y): in the set, out of it, or too close to call.
    Membership At(double x, double y);

    ReferenceSet();
    ~ReferenceSet();
    ReferenceSet(ReferenceSet&&) noexcept;
    ReferenceSet& operator=(ReferenceSet&&) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
