#include "repere/repere.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/boxes.h"
#include "support/recording_backend.h"

namespace {

struct FrameCase {
    int width, height;
    double xlo, xhi, ylo, yhi;
    int X1, Y1, X2, Y2;
};

TEST(DrawBox, MapsWorldBoxesToStretchedPixelRectangles) {
    const FrameCase cases[] = {
        {1024, 768, -3, 3, -3, 3, 0, 768, 1025, -1},
        {1024, 768, 0, 3, 0, 3, 512, 384, 1025, -1},
        {1024, 768, -3, 0, -3, 0, 0, 768, 513, 383},
        // Single-precision coefficients: 699.99999 truncates to 699 and -0.99999 to 0.
        {1000, 700, -3, 3, -3, 3, 0, 699, 1001, 0},
        {1, 1, -3, 3, -3, 3, 0, 1, 2, -1},
        {0, 0, -3, 3, -3, 3, 0, 0, 1, -1},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " [" << c.xlo << "," << c.xhi << "] x ["
                                        << c.ylo << "," << c.yhi << "]");
        RecordingBackend backend(c.width, c.height);
        TForm form(backend, kPlainForm);
        const repere R(&form, -3, 3, 3, -3);  // bounds in either order
        DrawBox(R, Box2(c.xlo, c.xhi, c.ylo, c.yhi), clRed, clPurple, bsSolid);
        ASSERT_EQ(backend.calls.size(), 1u);
        EXPECT_EQ(backend.calls[0], (RecordedRectangle{c.X1, c.Y1, c.X2, c.Y2, clRed, clPurple, bsSolid}));
    }
}

TEST(DrawBox, LeavesItsColoursOnTheCanvasAndReadsTheClientSizeEachTime) {
    RecordingBackend backend(1024, 768);
    TForm form(backend, kPlainForm);
    const repere R(&form, -3, 3, -3, 3);
    DrawBox(R, Box2(0, 3, 0, 3), clBlue, clOlive, bsSolid);
    EXPECT_EQ(form.Canvas.Brush.Color, clBlue);
    EXPECT_EQ(form.Canvas.Pen.Color, clOlive);
    EXPECT_EQ(form.Canvas.Brush.Style, bsSolid);

    backend.width = 1000;
    backend.height = 700;
    DrawBox(R, Box2(-3, 3, -3, 3), clWhite, clWhite, bsSolid);
    ASSERT_EQ(backend.calls.size(), 2u);
    EXPECT_EQ(backend.calls[1], (RecordedRectangle{0, 699, 1001, 0, clWhite, clWhite, bsSolid}));
}

TEST(DrawBox, AnEmptyBoxTouchesNothingNotEvenTheCanvas) {
    RecordingBackend backend(1024, 768);
    TForm form(backend, kPlainForm);
    form.Canvas.Brush.Color = clYellow;
    form.Canvas.Pen.Color = clBlack;
    const repere R(&form, -3, 3, -3, 3);
    box empty = Box2(0, 1, 0, 1);
    empty.isempty = true;
    DrawBox(R, empty, clRed, clPurple, bsSolid);
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(form.Canvas.Brush.Color, clYellow);
    EXPECT_EQ(form.Canvas.Pen.Color, clBlack);
}

TEST(DrawBox, PixelsBeyondIntSaturateAndADegenerateFrameGivesZero) {
    RecordingBackend backend(100, 100);
    TForm form(backend, kPlainForm);
    const repere R(&form, -3, 3, -3, 3);
    DrawBox(R, Box2(-1e12, 1e12, -1e12, 1e12), clRed, clPurple, bsSolid);
    const repere flat(&form, 1, 1, 1, 1);  // zero world size: no finite pixel
    DrawBox(flat, Box2(0, 2, 0, 1), clRed, clPurple, bsSolid);
    ASSERT_EQ(backend.calls.size(), 2u);
    EXPECT_EQ(backend.calls[0], (RecordedRectangle{INT_MIN, INT_MAX, INT_MAX, INT_MIN, clRed, clPurple, bsSolid}));
    EXPECT_EQ(backend.calls[1], (RecordedRectangle{0, 0, 0, 0, clRed, clPurple, bsSolid}));
}

// On a 6x6 client showing [-3, 3] x [-3, 3] a column is x + 3 and a row 3 - y, exactly,
// so the corners can be put on either side of the int limits.
TEST(DrawBox, TruncatesUpToTheIntLimitsAndSaturatesOnlyBeyond) {
    const FrameCase cases[] = {
        {6, 6, -2147483651.0, 2147483643.0, -1, 1, INT_MIN, 4, INT_MAX, 1},  // the limits themselves
        {6, 6, -2147483651.5, 2147483643.5, -1, 1, INT_MIN, 4, INT_MAX, 1},  // half a pixel short of beyond
        {6, 6, -2147483652.0, 2147483644.0, -1, 1, INT_MIN, 4, INT_MAX, 1},  // beyond
        {6, 6, 0, 1, 2147483650.5, 2147483651.0, 3, -2147483647, 5, INT_MIN},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::fixed << "[" << c.xlo << "," << c.xhi << "] x [" << c.ylo << ","
                                        << c.yhi << "]");
        RecordingBackend backend(c.width, c.height);
        TForm form(backend, kPlainForm);
        const repere R(&form, -3, 3, -3, 3);
        DrawBox(R, Box2(c.xlo, c.xhi, c.ylo, c.yhi), clRed, clPurple, bsSolid);
        ASSERT_EQ(backend.calls.size(), 1u);
        EXPECT_EQ(backend.calls[0], (RecordedRectangle{c.X1, c.Y1, c.X2, c.Y2, clRed, clPurple, bsSolid}));
    }
}

// Search boxes whose coefficients single precision cannot hold: far from the origin for
// their width (offsets much larger than the client, which rounded would move every box by
// whole pixels, at 1e9 off the picture), and so small or so large that the scale overflows
// or underflows a float. The right half of the bottom half of [o-s, o+s]² on 200x200 is
// columns 100..200, rows 100..199, whatever o and s are.
TEST(DrawBox, ABoxIsPaintedWhereItIsAtAnyScaleAndDistanceFromTheOrigin) {
    const struct {
        double o, s;
    } cases[] = {{1e4, 1}, {1e6, 1}, {1e9, 1}, {-1e12, 1}, {0x1p40 + 0.5, 1}, {0, 0x1p-140}, {0x1p-139, 0x1p-140},
                 {0, 0x1p140}, {0, 0x1p1000}, {0, 0x1p-1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "o = " << c.o << ", s = " << c.s);
        RecordingBackend backend(200, 200);
        TForm form(backend, kPlainForm);
        const repere R(&form, c.o - c.s, c.o + c.s, c.o - c.s, c.o + c.s);
        DrawBox(R, PaveBox{c.o, c.o + c.s, c.o - c.s, c.o}, clRed, clPurple, bsSolid);
        ASSERT_EQ(backend.calls.size(), 1u);
        EXPECT_EQ(backend.calls[0], (RecordedRectangle{100, 200, 201, 99, clRed, clPurple, bsSolid}));
    }
}

TEST(Repere, OrdersEachPairOfBounds) {
    RecordingBackend backend(1, 1);
    TForm form(backend, kPlainForm);
    const repere R(&form, 3, -3, 2, -1);
    EXPECT_EQ(Inf(R.xrange), -3);
    EXPECT_EQ(Sup(R.xrange), 3);
    EXPECT_EQ(Inf(R.yrange), -1);
    EXPECT_EQ(Sup(R.yrange), 2);
    EXPECT_EQ(R.form, &form);
}

}  // namespace
