/*
 * Runs the Presenter against a window in memory whose clock moves only when the test moves it, so
 * the timing is exact and repeatable. A click opens one frame, the handler paints into its pixels,
 * the presenter shows them now and then, and the frame is closed at the end, even after an
 * exception. FakeWindow plays both sides: the backend the form draws on and the target that
 * supplies and shows the frame. The last tests cover ClickRule, which decides when a press and a
 * release make a click.
 */
#include "platform/presenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/recording_backend.h"

namespace {

// A window in memory on a clock the test moves: what each present showed, and when.
class FakeWindow : public TFormBackend, private FrameTarget {
public:
    // Without a clock when `clock` is false.
    FakeWindow(int width, int height, bool clock = true)
        : width(width), height(height), presenter(*this, clock ? std::function<double()>([this] { return now; }) : nullptr) {}

    // Asks the presenter and not the fields, so that during a click the form sees the size of the
    // frame.
    TClientSize ClientSize() const override { return presenter.ClientSize(); }
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override {
        presenter.Rectangle(X1, Y1, X2, Y2, brush, pen);
    }

    struct Shown {
        double at;
        std::vector<std::uint32_t> pixels;
    };

    int width, height;  // the window's size now; a frame keeps the size it began with
    double now = 1000;
    double presentTakes = 0;  // ms each present moves the clock
    std::vector<Shown> shown;
    int frames = 0, ends = 0;
    // Its clock captures this to read now, so a FakeWindow must stay where it was built: a copy
    // would go on reading the clock of the original.
    Presenter presenter;

private:
    TClientSize WindowClientSize() const override { return {width, height}; }
    // New pixels start at 0, which RowsPainted takes to mean unpainted. The last argument is the
    // row stride in pixels, equal to the width as rows are packed without gaps.
    PixelBuffer BeginFrame() override {
        ++frames;
        pixels_.resize(static_cast<std::size_t>(width) * height, 0);
        return PixelBuffer{pixels_.data(), width, height, width};
    }
    void PresentFrame() override {
        // The clock moves before the time is noted, so at is the moment the present ended, not
        // when it began.
        now += presentTakes;
        shown.push_back({now, pixels_});
    }
    void EndFrame() noexcept override { ++ends; }

    std::vector<std::uint32_t> pixels_;
};

// A click that paints `count` one-pixel-high rectangles (all pen, red), one a row, the
// clock moving `step` ms after each.
void PaintRows(TForm& form, FakeWindow& window, int count, double step) {
    form.Canvas.Pen.Color = clRed;
    // This only installs the handler; painting happens when the click runs. It holds references to
    // the form and the window, so both have to outlive it.
    form.OnClick = [&window, &form, count, step](TObject*) {
        for (int i = 0; i < count; ++i) {
            form.Canvas.Rectangle(0, i, window.width, i + 1);
            window.now += step;
        }
    };
}

// Counts painted rows from the top by the first pixel of each, stopping at the first 0. The size
// test comes first, so a fully painted buffer ends the loop without a read past its end.
int RowsPainted(const std::vector<std::uint32_t>& pixels, int width) {
    int rows = 0;
    while (static_cast<std::size_t>(rows + 1) * width <= pixels.size() && pixels[static_cast<std::size_t>(rows) * width])
        ++rows;
    return rows;
}

TEST(Presenter, ALongPavingIsShownAtMostEvery16MsAndOnceAtItsEnd) {
    // The steps run from a paving of 100 ms to one of 80 seconds. At 0.05 ms a rectangle, many
    // clock checks fall within one interval; at 40 ms a single rectangle outlasts it.
    for (const double step : {0.05, 0.4, 3.0, 40.0}) {
        SCOPED_TRACE(step);
        FakeWindow window(4, 2000);
        TForm form(window, kPlainForm);
        PaintRows(form, window, 2000, step);
        const double start = window.now;
        window.presenter.Click(form);

        ASSERT_FALSE(window.shown.empty());
        EXPECT_EQ(RowsPainted(window.shown.back().pixels, 4), 2000) << "the last present shows the whole paving";
        EXPECT_EQ(window.shown.back().at, window.now);
        double last = start;
        // The last present is left out, since it comes at the end of the paving however short the
        // time since the one before. Writing i + 1 on the left avoids subtracting from an unsigned
        // size.
        for (std::size_t i = 0; i + 1 < window.shown.size(); ++i) {
            const double gap = window.shown[i].at - last;
            EXPECT_GE(gap, Presenter::kPresentIntervalMs) << "present " << i;
            // Not later than the first clock check past the interval.
            EXPECT_LE(gap, Presenter::kPresentIntervalMs + Presenter::kRectanglesPerClockCheck * step) << i;
            // The clock is read once per batch of rectangles, so a present in mid-paving shows a
            // whole number of batches.
            EXPECT_EQ(RowsPainted(window.shown[i].pixels, 4) % static_cast<int>(Presenter::kRectanglesPerClockCheck), 0);
            last = window.shown[i].at;
        }
        const double paving = 2000 * step;
        // With an interval of 16 ms, a paving of 100 ms has room for 6 presents, and the one at
        // the end makes 7.
        EXPECT_LE(window.shown.size(), static_cast<std::size_t>(paving / Presenter::kPresentIntervalMs) + 1);
        // A shorter paving may end before the first check past the interval, and then one present
        // is enough.
        if (paving >= 2 * (Presenter::kPresentIntervalMs + Presenter::kRectanglesPerClockCheck * step)) {
            EXPECT_GE(window.shown.size(), 2u) << "the picture builds up during a long paving";
        }
        EXPECT_EQ(window.frames, 1);
        EXPECT_EQ(window.ends, 1);
        EXPECT_FALSE(window.presenter.Painting());
        EXPECT_EQ(window.presenter.LastClick().presents, window.shown.size());
        EXPECT_EQ(window.presenter.LastClick().startMs, start);
        EXPECT_EQ(window.presenter.LastClick().toLastPresentMs, window.now - start);
    }
}

TEST(Presenter, TheIntervalCountsFromTheEndOfTheLastPresent) {
    FakeWindow window(4, 4000);
    window.presentTakes = 10;
    TForm form(window, kPlainForm);
    PaintRows(form, window, 4000, 0.5);
    window.presenter.Click(form);
    ASSERT_GE(window.shown.size(), 3u);
    // Taking presentTakes off gives the start of a present, so this measures the pause since the
    // previous one ended. Counted from start to start, a slow present would eat into the time left
    // for painting. The first and last are skipped: one has no predecessor, the other comes early.
    for (std::size_t i = 1; i + 1 < window.shown.size(); ++i)
        EXPECT_GE(window.shown[i].at - window.presentTakes - window.shown[i - 1].at, Presenter::kPresentIntervalMs);
    EXPECT_EQ(window.presenter.LastClick().lastPresentMs, 10);
}

TEST(Presenter, WithoutAClockAFrameIsShownOnlyAtItsEnd) {
    FakeWindow window(4, 1000, false);
    TForm form(window, kPlainForm);
    PaintRows(form, window, 1000, 5);
    window.presenter.Click(form);
    // The paving lasts 5000 ms on the fake clock, far beyond the interval, yet nothing is shown
    // before its end.
    EXPECT_EQ(window.shown.size(), 1u);
}

TEST(Presenter, DuringAClickTheClientSizeIsTheFrames) {
    FakeWindow window(300, 200);
    TForm form(window, kPlainForm);
    std::vector<TClientSize> seen;
    // The handler changes the window's size between two readings. Both have to give the size the
    // frame began with, as the pixel buffer was made for it and coordinates from a larger size
    // would fall outside.
    form.OnClick = [&](TObject*) {
        seen.push_back(form.ClientSize());
        window.width = 500;  // the window is resized while the paving runs
        window.height = 100;
        seen.push_back(form.ClientSize());
    };
    window.presenter.Click(form);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Width, 300);
    EXPECT_EQ(seen[1].Width, 300);
    EXPECT_EQ(seen[1].Height, 200);
    EXPECT_EQ(form.ClientWidth(), 500);  // outside a click, the window's
    EXPECT_EQ(form.ClientHeight(), 100);
}

TEST(Presenter, ARectangleOutsideAClickIsShownAtOnce) {
    FakeWindow window(10, 10);
    TForm form(window, kPlainForm);
    form.Canvas.Brush.Color = clRed;
    form.Canvas.Rectangle(2, 2, 6, 6);
    ASSERT_EQ(window.shown.size(), 1u);
    // The index is row * width + column. Row 3, column 3 lies inside and has the brush colour; row
    // 2, column 2 is the corner and has the pen's, black by default.
    EXPECT_EQ(window.shown[0].pixels[3 * 10 + 3], PixelOf(clRed));
    EXPECT_EQ(window.shown[0].pixels[2 * 10 + 2], PixelOf(clBlack));
    EXPECT_EQ(window.frames, 1);
    EXPECT_EQ(window.ends, 1);
}

TEST(Presenter, TheBackgroundFillsTheFrame) {
    FakeWindow window(7, 3);
    window.presenter.ShowBackground();
    ASSERT_EQ(window.shown.size(), 1u);
    // 7 * 3 = 21 pixels, with no border or gap left over.
    EXPECT_EQ(window.shown[0].pixels, std::vector<std::uint32_t>(21, PixelOf(clBtnFace)));
}

TEST(Presenter, AFailingClickEndsItsFrame) {
    FakeWindow window(10, 10);
    TForm form(window, kPlainForm);
    form.OnClick = [](TObject*) { throw Exception("out of boxes"); };
    // The exception has to reach the caller, but only after the frame is closed. Nothing is shown,
    // and the size read below comes from the window again, which proves that the presenter left
    // its painting state.
    EXPECT_THROW(window.presenter.Click(form), Exception);
    EXPECT_EQ(window.ends, 1);
    EXPECT_FALSE(window.presenter.Painting());
    EXPECT_TRUE(window.shown.empty());
    window.width = 20;
    EXPECT_EQ(form.ClientWidth(), 20);
}

// The client covers 0 to width - 1 and 0 to height - 1, so for 100 by 50 the pixel (99, 49) is
// inside while x = 100 or y = 50 is outside. Both ends of the click have to pass this test.
TEST(ClickRule, OnlyAPressAndAReleaseBothInsideTheClientMakeAClick) {
    const TClientSize client{100, 50};
    struct Case {
        const char* what;
        int pressX, pressY, releaseX, releaseY;
        bool click;
    };
    const Case cases[] = {
        {"both inside", 10, 10, 20, 30, true},
        {"both on the last pixel", 99, 49, 99, 49, true},
        {"both on the first pixel", 0, 0, 0, 0, true},
        {"released at x == width", 10, 10, 100, 10, false},
        {"released at y == height", 10, 10, 10, 50, false},
        {"released left of the client", 10, 10, -1, 10, false},
        {"released above the client", 10, 10, 10, -1, false},
        {"pressed at x == width", 100, 10, 10, 10, false},
        {"pressed above the client", 10, -5, 10, 10, false},
    };
    for (const Case& c : cases) {
        ClickRule rule;
        rule.Press(c.pressX, c.pressY, client);
        EXPECT_EQ(rule.Release(c.releaseX, c.releaseY, client), c.click) << c.what;
        // A release uses up its press whether or not it made a click, so one press can't give two.
        EXPECT_FALSE(rule.Release(c.releaseX, c.releaseY, client)) << c.what << ": a second release";
    }
}

TEST(ClickRule, AReleaseWithoutItsPressIsNoClick) {
    const TClientSize client{100, 50};
    ClickRule rule;
    EXPECT_FALSE(rule.Release(10, 10, client));
    rule.Press(10, 10, client);
    rule.Cancel();  // the focus or the capture went elsewhere
    EXPECT_FALSE(rule.Release(10, 10, client));
    rule.Press(10, 10, client);
    rule.Press(200, 10, client);  // the last press counts
    // The second press, at x = 200, was outside and replaced the earlier one, so a release inside
    // no longer counts.
    EXPECT_FALSE(rule.Release(10, 10, client));
}

}  // namespace
