/*
 * Checks how rectangles turn into pixels, mostly by painting one on a fresh OffscreenBackend and
 * reading the client area back. The table cases go through Draw, which hands Drawn's surface to
 * Picture, so a failure shows up as two small text pictures. The exhaustive test compares raw
 * pixels instead, rebuilding them from what RectanglePixelsOf reports. Another test skips the
 * backend and calls RasterRectangle and RasterFill on a plain buffer whose rows are padded.
 */
#include "platform/raster.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/offscreen/offscreen.h"

namespace {

// Picture tells pixels apart by these values alone, so they must stay distinct and match the
// colours Drawn uses.
constexpr std::uint32_t kBg = PixelOf(clBtnFace), kBrush = PixelOf(clRed), kPen = PixelOf(clPurple);

// The client area as text, one character a pixel: '.' background, 'B' brush, 'P' pen.
std::string Picture(const OffscreenBackend& s) {
    std::string out;
    for (int y = 0; y < s.ClientHeight(); ++y) {
        for (int x = 0; x < s.ClientWidth(); ++x) {
            const std::uint32_t p = s.Pixel(x, y);
            // A colour outside the three becomes '?', which no expected picture contains, so a
            // stray value fails the comparison.
            out += p == kBg ? '.' : p == kBrush ? 'B' : p == kPen ? 'P' : '?';
        }
        out += '\n';
    }
    return out;
}

OffscreenBackend Drawn(int w, int h, int X1, int Y1, int X2, int Y2) {
    OffscreenBackend s(w, h);
    TBrush brush;
    brush.Color = clRed;
    TPen pen;
    pen.Color = clPurple;
    s.Rectangle(X1, Y1, X2, Y2, brush, pen);
    return s;
}

std::string Draw(int w, int h, int X1, int Y1, int X2, int Y2) { return Picture(Drawn(w, h, X1, Y1, X2, Y2)); }

struct RasterCase {
    const char* what;
    int X1, Y1, X2, Y2;
    const char* picture;  // on a 6 x 4 client area
};

TEST(Raster, RectangleRules) {
    // Worked case: corners 1,0 and 5,4 cover columns 1..4 and rows 0..3; the outer ring is pen,
    // leaving columns 2..3 of rows 1..2 to the brush. Clipping must not move the ring: 0,4,7,-1
    // covers columns 0..6 and rows -1..3, so just its left column and bottom row show pen.
    const RasterCase cases[] = {
        {"pen ring, brush inside, right and bottom edges excluded", 1, 0, 5, 4,
         ".PPPP.\n"
         ".PBBP.\n"
         ".PBBP.\n"
         ".PPPP.\n"},
        {"corners in any order", 5, 4, 1, 0,
         ".PPPP.\n"
         ".PBBP.\n"
         ".PBBP.\n"
         ".PPPP.\n"},
        {"corners swapped on one axis", 1, 4, 5, 0,
         ".PPPP.\n"
         ".PBBP.\n"
         ".PBBP.\n"
         ".PPPP.\n"},
        {"one pixel wide is all pen", 2, 0, 3, 3,
         "..P...\n"
         "..P...\n"
         "..P...\n"
         "......\n"},
        {"one pixel tall is all pen", 0, 1, 4, 2,
         "......\n"
         "PPPP..\n"
         "......\n"
         "......\n"},
        {"two by two is all pen", 0, 0, 2, 2,
         "PP....\n"
         "PP....\n"
         "......\n"
         "......\n"},
        {"1x1 draws nothing", 2, 2, 3, 3,
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
        {"empty draws nothing", 2, 1, 2, 3,
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
        {"clipped on the right and bottom: the ring lies outside", 3, 2, 9, 9,
         "......\n"
         "......\n"
         "...PPP\n"
         "...PBB\n"},
        {"clipped on the left and top", -3, -1, 3, 3,
         "BBP...\n"
         "BBP...\n"
         "PPP...\n"
         "......\n"},
        {"larger than the client on every side", -1, -1, 7, 5,
         "BBBBBB\n"
         "BBBBBB\n"
         "BBBBBB\n"
         "BBBBBB\n"},
        {"entirely outside", 6, 0, 9, 4,
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
        {"the paver's stretched rectangle: Y1 below Y2", 0, 4, 7, -1,
         "PBBBBB\n"
         "PBBBBB\n"
         "PBBBBB\n"
         "PPPPPP\n"},
    };
    for (const RasterCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Draw(6, 4, c.X1, c.Y1, c.X2, c.Y2), c.picture);
    }
}

// The description vector writers use says the rasteriser's pixels exactly: painting its
// covered area in the pen and then its brush area in the brush gives the same client
// area, for every rectangle with corners from 2 pixels outside to 3 beyond a 6 x 4 one.
TEST(Raster, RectanglePixelsDescribeTheRasterExactly) {
    constexpr int w = 6, h = 4;
    // Fills the half-open range [x0, x1) by [y0, y1) without a bounds check, so the caller has to
    // establish that the rectangle lies inside the client area.
    auto paint = [](std::vector<std::uint32_t>& pixels, const PixelRect& r, std::uint32_t pixel) {
        for (long long y = r.y0; y < r.y1; ++y)
            for (long long x = r.x0; x < r.x1; ++x) pixels[y * w + x] = pixel;
    };
    // X runs over -2..9 and Y over -2..7, giving 12 * 12 * 10 * 10 = 14400 rectangles, swapped and
    // empty ones included.
    for (int X1 = -2; X1 <= w + 3; ++X1)
        for (int X2 = -2; X2 <= w + 3; ++X2)
            for (int Y1 = -2; Y1 <= h + 3; ++Y1)
                for (int Y2 = -2; Y2 <= h + 3; ++Y2) {
                    const OffscreenBackend raster = Drawn(w, h, X1, Y1, X2, Y2);
                    const RectanglePixels r = RectanglePixelsOf(X1, Y1, X2, Y2, w, h);
                    std::vector<std::uint32_t> described(w * h, kBg);
                    // This must come before paint: an x1 beyond w would spill into the next row,
                    // and a y1 beyond h would write past the vector.
                    ASSERT_TRUE(r.covered.Empty() ||
                                (r.covered.x0 >= 0 && r.covered.y0 >= 0 && r.covered.x1 <= w && r.covered.y1 <= h));
                    if (!r.covered.Empty()) {
                        ASSERT_TRUE(r.brush.Empty() || (r.brush.x0 >= r.covered.x0 && r.brush.y0 >= r.covered.y0 &&
                                                        r.brush.x1 <= r.covered.x1 && r.brush.y1 <= r.covered.y1));
                        // Pen first, brush second: the brush overwrites the interior and what
                        // remains of the pen is the ring.
                        paint(described, r.covered, kPen);
                        if (!r.brush.Empty()) paint(described, r.brush, kBrush);
                    }
                    ASSERT_EQ(described, raster.Pixels()) << X1 << ", " << Y1 << ", " << X2 << ", " << Y2;
                }
}

TEST(Raster, MeasuredGdiRectangle) {
    OffscreenBackend s(40, 50);
    TBrush brush;
    brush.Color = clYellow;
    TPen pen;
    pen.Color = clOlive;
    // Y1 is below Y2 here. Once sorted, the corners 10,19 and 31,40 cover columns 10..30 and rows
    // 19..39, the far edges being excluded.
    s.Rectangle(10, 40, 31, 19, brush, pen);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x <= 30 && y >= 19 && y <= 39;
            const bool ring = inside && (x == 10 || x == 30 || y == 19 || y == 39);
            const std::uint32_t want = !inside ? kBg : ring ? PixelOf(clOlive) : PixelOf(clYellow);
            ASSERT_EQ(s.Pixel(x, y), want) << "(" << x << ", " << y << ")";
        }
}

TEST(Raster, ExtremeCornersNeitherOverflowNorSpill) {
    const std::string blank = Draw(6, 4, 0, 0, 0, 0);
    // The width from INT_MIN to INT_MAX does not fit an int, and the ring lies far outside the
    // client area, so only brush may show.
    EXPECT_EQ(Draw(6, 4, INT_MIN, INT_MIN, INT_MAX, INT_MAX), "BBBBBB\nBBBBBB\nBBBBBB\nBBBBBB\n");
    EXPECT_EQ(Draw(6, 4, INT_MAX, INT_MAX, INT_MAX - 5, INT_MAX - 5), blank);
}

TEST(Raster, PitchWiderThanTheRowIsRespected) {
    // Three rows of 8 pixels, 4 of them visible. The 7s are markers: columns 4..7 are padding and
    // must still hold them after drawing.
    std::vector<std::uint32_t> pixels(3 * 8, 7);
    const PixelBuffer b{pixels.data(), 4, 3, 8};
    RasterRectangle(b, 0, 0, 9, 9, 1, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 4; x < 8; ++x) EXPECT_EQ(pixels[y * 8 + x], 7u) << x << "," << y;
    RasterFill(b, 5);
    EXPECT_EQ(pixels[0], 5u);
    EXPECT_EQ(pixels[4], 7u);
}

TEST(Raster, ColourLayout) {
    // Red and blue sit at opposite ends of the 24-bit value, so swapped channels would fail here,
    // while clPurple alone would not notice.
    EXPECT_EQ(PixelOf(clRed), 0xFF0000u);
    EXPECT_EQ(PixelOf(clBlue), 0x0000FFu);
    EXPECT_EQ(PixelOf(clOlive), 0x808000u);
    EXPECT_EQ(PixelOf(clPurple), 0x800080u);
    EXPECT_EQ(PixelOf(clYellow), 0xFFFF00u);
}

TEST(Offscreen, StartsAndResizesToTheBackground) {
    OffscreenBackend s(3, 2);
    EXPECT_EQ(s.Pixels(), std::vector<std::uint32_t>(6, kBg));
    TBrush brush;
    TPen pen;
    s.Rectangle(0, 0, 3, 2, brush, pen);
    // Resizing after a draw must leave nothing of the old picture: the new 5 x 1 area is compared
    // as pure background.
    s.Resize(5, 1);
    EXPECT_EQ(s.ClientWidth(), 5);
    EXPECT_EQ(s.ClientHeight(), 1);
    EXPECT_EQ(s.Pixels(), std::vector<std::uint32_t>(5, kBg));
}

}  // namespace
