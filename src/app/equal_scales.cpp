/*
 * Reads the stretch-or-equal choice from the command line and works out the box that gives x and y
 * one scale on a client area. The axis with fewer units per pixel is widened around its centre
 * until it matches the other, so nothing of the asked box is cut off. BoxText writes a box in the
 * form --box reads.
 */
#include "equal_scales.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "command_line.h"

const char* const kAspectHelp =
    "  --aspect stretch|equal\n"
    "                     stretch the box to fill the client area (default), or\n"
    "                     widen it around its centre so that x and y have the\n"
    "                     same scale\n";

SetOptionResult TakeAspectOption(int argc, char* const* argv, int& i, Aspect& aspect, std::string& error) {
    const std::string_view arg = argv[i];
    std::string_view value;
    if (arg.starts_with("--aspect=")) {
        value = arg.substr(9);
    } else if (arg != "--aspect") {
        return SetOptionResult::NotOurs;
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        error = "option '--aspect' needs a value";
        return SetOptionResult::Error;
    }
    if (value != "stretch" && value != "equal") {
        error = "bad aspect '" + Shown(value) + "': expected stretch or equal";
        return SetOptionResult::Error;
    }
    aspect = value == "equal" ? Aspect::Equal : Aspect::Stretch;
    return SetOptionResult::Taken;
}

namespace {
// [lo, hi] widened around its centre to `width` units, never narrower than it was.
bool Widen(double& lo, double& hi, double width) {
    // Halved before adding, so that two bounds near the largest doubles do not overflow in the
    // sum.
    const double centre = lo / 2 + hi / 2;
    // fmin and fmax keep an old bound where rounding would put the new one just inside it.
    const double newLo = std::fmin(lo, centre - width / 2), newHi = std::fmax(hi, centre + width / 2);
    // Checked before lo and hi are written, so a failed widening leaves both as they were.
    if (!std::isfinite(newLo) || !std::isfinite(newHi) || !std::isfinite(newHi - newLo)) return false;
    lo = newLo;
    hi = newHi;
    return true;
}
}  // namespace

std::optional<PaveBox> EqualScales(const PaveBox& box, int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // Units per pixel across and up; the larger one is kept.
    const double across = (box.xhi - box.xlo) / width, up = (box.yhi - box.ylo) / height;
    PaveBox widened = box;
    // [-3, 3] x [-3, 3] on 1200 x 600: across is 0.005 and up 0.01, so x is widened to 0.01 * 1200
    // = 12 units, [-6, 6].
    const bool ok = across < up    ? Widen(widened.xlo, widened.xhi, up * width)
                    : up < across ? Widen(widened.ylo, widened.yhi, across * height)
                                  : true;
    if (!ok) return std::nullopt;
    return widened;
}

std::string BoxText(const PaveBox& box) {
    std::string text;
    for (double v : {box.xlo, box.xhi, box.ylo, box.yhi}) {
        // The shortest form of a double takes at most 24 characters, so to_chars has room.
        char digits[32];
        if (!text.empty()) text += ',';
        text.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    }
    return text;
}
