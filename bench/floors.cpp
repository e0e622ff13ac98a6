/*
 * Turns one rectangle into row-by-row pixel runs clipped to the client area, so that WriteSpans
 * can later replay a whole picture with no geometry left to work out.
 */
#include "floors.h"

#include <algorithm>

namespace floors {

void AppendSpans(std::vector<Span>& spans, int width, int height, int X1, int Y1, int X2, int Y2,
                 std::uint32_t brush, std::uint32_t pen) {
    const long long left = std::min(X1, X2), right = std::max(X1, X2) - 1LL;  // inclusive
    const long long top = std::min(Y1, Y2), bottom = std::max(Y1, Y2) - 1LL;
    if (right < left || bottom < top || (right == left && bottom == top)) return;
    const long long cx0 = std::max(left, 0LL), cx1 = std::min<long long>(right, width - 1LL);
    const long long cy0 = std::max(top, 0LL), cy1 = std::min<long long>(bottom, height - 1LL);
    if (cx1 < cx0 || cy1 < cy0) return;

    auto add = [&](long long y, long long x0, long long x1, std::uint32_t pixel) {
        if (x1 < x0) return;
        spans.push_back(Span{static_cast<std::uint32_t>(y * width + x0), static_cast<std::uint32_t>(x1 - x0 + 1),
                             pixel});
    };
    for (long long y = cy0; y <= cy1; ++y) {
        if (y == top || y == bottom) {
            add(y, cx0, cx1, pen);
            continue;
        }
        // With left = 2 and right = 5 this row gives pen 2, brush 3 to 4, pen 5. With right = 3
        // the brush run is empty and add drops it. A side that was clipped off leaves no pen
        // pixel.
        if (left >= cx0) add(y, left, left, pen);
        add(y, std::max(left + 1, cx0), std::min(right - 1, cx1), brush);
        if (right > left && right <= cx1) add(y, right, right, pen);
    }
}

}  // namespace floors
