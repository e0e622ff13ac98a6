#include "app/main_form.h"

#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
