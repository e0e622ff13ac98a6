#include "app/main_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/icon.h"
#include "platform/offscreen/offscreen.h"
#include "sivia/sivia.h"
#include "support/recording_backend.h"

namespace {

TEST(MainForm, ResourceGivesTheRestoredGeometryCaptionAndMaximisedState) {
    OffscreenBackend surface(10, 10);
    TForm1 form(surface);
    EXPECT_EQ(form.Left, 208);
    EXPECT_EQ(form.Top, 125);
    EXPECT_EQ(form.Width, 435);
    EXPECT_EQ(form.Height, 387);
    EXPECT_EQ(form.Caption, "Form1");
    EXPECT_EQ(form.WindowState, wsMaximized);
    EXPECT_EQ(form.Font.Name, "MS Sans Serif");
    EXPECT_EQ(form.Font.Height, -11);
    EXPECT_EQ(form.PixelsPerInch, 96);
    EXPECT_TRUE(static_cast<bool>(form.OnClick));
    EXPECT_EQ(form.Icon, &kAppIcon);
}

// Every row of both pictures is a full row of palette digits, and the small picture is
// the large one at half size: each of its pixels takes a colour of the 2 x 2 block of
// the large picture it stands for.
TEST(MainForm, IconIsOnePictureAtTwoSizes) {
    const TIconImage& small = kAppIcon.Small;
    const TIconImage& large = kAppIcon.Large;
    ASSERT_EQ(small.Size, 16);
    ASSERT_EQ(large.Size, 32);
    for (const TIconImage* image : {&small, &large})
        for (int y = 0; y < image->Size; ++y) {
            const std::string row = image->Rows[y];
            ASSERT_EQ(row.size(), static_cast<std::size_t>(image->Size)) << "row " << y;
            EXPECT_EQ(row.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "row " << y;
        }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const std::uint32_t c = small.Rgb(x, y);
            EXPECT_TRUE(c == large.Rgb(2 * x, 2 * y) || c == large.Rgb(2 * x + 1, 2 * y) ||
                        c == large.Rgb(2 * x, 2 * y + 1) || c == large.Rgb(2 * x + 1, 2 * y + 1))
                << "small pixel (" << x << ", " << y << ") is not a colour of its block";
        }
}

TEST(MainForm, ClickClearsWhiteThenPavesTheSearchBox) {
    RecordingBackend backend(1024, 768);
    TForm1 form(backend);
    form.Click();
    ASSERT_EQ(backend.calls.size(), 1u + 16346u);
    EXPECT_EQ(backend.calls[0], (RecordedRectangle{0, 768, 1025, -1, clWhite, clWhite, bsSolid}));
    EXPECT_EQ(backend.calls[1].brush, clBlue);
    EXPECT_EQ(Inf(X0[1]), -3.0);
    EXPECT_EQ(Sup(X0[2]), 3.0);
}

TEST(MainForm, EveryClickGivesTheSamePictureAndOverwritesTheLastOne) {
    OffscreenBackend surface(1024, 768);
    TForm1 form(surface);
    form.Click();
    const std::vector<std::uint32_t> first = surface.Pixels();
    // Nothing of the background is left: the white clear covers the client area.
    EXPECT_EQ(std::count(first.begin(), first.end(), PixelOf(clBtnFace)), 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), PixelOf(clWhite)), 0);
    form.Canvas.Brush.Color = clBlack;
    form.Canvas.Rectangle(100, 100, 400, 400);  // scribble over it
    form.Click();
    EXPECT_EQ(surface.Pixels(), first);
}

TEST(MainForm, AClickAfterResizingPaintsAtTheNewSize) {
    OffscreenBackend surface(1024, 768);
    TForm1 form(surface);
    form.Click();
    surface.Resize(700, 500);
    form.Click();
    OffscreenBackend fresh(700, 500);
    TForm1 other(fresh);
    other.Click();
    EXPECT_EQ(surface.Pixels(), fresh.Pixels());
    EXPECT_EQ(std::count(surface.Pixels().begin(), surface.Pixels().end(), PixelOf(clBtnFace)), 0);
    EXPECT_EQ(surface.Pixel(1, 1), PixelOf(clBlue));  // the top-left leaf is outside the ring
}

// The general paver with the defaults draws the ring's own click rectangle for rectangle.
TEST(MainForm, TheDefaultPavingOnTheGeneralPathIsTheRingsClick) {
    RecordingBackend ring(435, 368), general(435, 368);
    TForm1 ringForm(ring), generalForm(general);
    SetPaving paving{SetOptions{}};
    generalForm.paving = &paving;
    int leaves = 0;
    generalForm.onLeaf = [&](const PaveBox&, tbool) { ++leaves; };
    ringForm.Click();
    generalForm.Click();
    EXPECT_EQ(leaves, 16346);
    EXPECT_TRUE(general.calls == ring.calls);
}

// The box fills the client area whatever its shape: [0, 4] x [0, 1] on 100 x 100 is 25
// pixels a unit across and 100 up. Leaves: [0, 1] and [1, 2] (by [0, 1]) undetermined,
// [2, 4] outside, from column 50.
TEST(MainForm, ThePavingsBoxStretchesOntoTheClientArea) {
    OffscreenBackend surface(100, 100);
    TForm1 form(surface);
    SetOptions options;
    options.box = PaveBox{0, 4, 0, 1};
    options.eps = 1.5;
    SetPaving paving{options};
    form.paving = &paving;
    std::vector<PaveBox> leaves;
    form.onLeaf = [&](const PaveBox& X, tbool) { leaves.push_back(X); };
    form.Click();
    EXPECT_TRUE(leaves == (std::vector<PaveBox>{{0, 1, 0, 1}, {1, 2, 0, 1}, {2, 4, 0, 1}}));
    for (int y : {0, 50, 99}) {
        EXPECT_EQ(surface.Pixel(0, y), PixelOf(clYellow)) << y;
        EXPECT_EQ(surface.Pixel(49, y), PixelOf(clYellow)) << y;
        EXPECT_EQ(surface.Pixel(50, y), PixelOf(clOlive)) << y;
    }
    EXPECT_EQ(surface.Pixel(51, 50), PixelOf(clBlue));
    EXPECT_EQ(surface.Pixel(99, 50), PixelOf(clBlue));
}

}  // namespace
