/*
 * Checks that a form passes drawing on to its backend and sets itself up from a resource.
 * RecordingBackend stands in for a real window: it keeps each rectangle with the colours and style
 * in force, and reports a size the test can change. Clicks are raised through the form itself,
 * with no window events.
 */
#include "platform/forms.h"

#include <gtest/gtest.h>

#include "support/recording_backend.h"

namespace {

TEST(Canvas, StartsWithASolidWhiteBrushAndAOnePixelBlackPen) {
    RecordingBackend backend(10, 10);
    TForm form(backend, kPlainForm);
    EXPECT_EQ(form.Canvas.Brush.Style, bsSolid);
    EXPECT_EQ(form.Canvas.Brush.Color, clWhite);
    EXPECT_EQ(form.Canvas.Pen.Color, clBlack);
    EXPECT_EQ(form.Canvas.Pen.Width, 1);
    form.Canvas.Rectangle(1, 2, 3, 4);
    ASSERT_EQ(backend.calls.size(), 1u);
    // After the four coordinates come the brush colour, the pen colour and the brush style.
    EXPECT_EQ(backend.calls[0], (RecordedRectangle{1, 2, 3, 4, clWhite, clBlack, bsSolid}));
}

class Clickable : public TForm {
public:
    explicit Clickable(TFormBackend& b) : TForm(b, Resource()) {}
    void Clicked(TObject* sender) { senders.push_back(sender); }
    std::vector<TObject*> senders;

    static const TFormResource& Resource() {
        // The cast turns a pointer to a Clickable method into the handler type of the form. That
        // is valid only while the form using this resource really is a Clickable, as the
        // constructor above ensures.
        static const TFormResource r = {1, 2, 3, 4, "Caption", {}, wsMaximized,
                                        static_cast<TFormEventHandler>(&Clickable::Clicked), 96, 13, nullptr};
        return r;
    }
};

TEST(Form, TakesItsPropertiesAndClickHandlerFromTheResource) {
    RecordingBackend backend(640, 480);
    Clickable form(backend);
    EXPECT_EQ(form.Left, 1);
    EXPECT_EQ(form.Top, 2);
    EXPECT_EQ(form.Width, 3);
    EXPECT_EQ(form.Height, 4);
    EXPECT_EQ(form.Caption, "Caption");
    EXPECT_EQ(form.WindowState, wsMaximized);
    EXPECT_EQ(form.ClientWidth(), 640);
    backend.width = 320;
    EXPECT_EQ(form.ClientWidth(), 320);  // read from the backend each time
    form.Click();
    form.Click();
    // The sender is the form itself, once for each click, in order.
    EXPECT_EQ(form.senders, (std::vector<TObject*>{&form, &form}));
}

TEST(Form, WithoutAHandlerAClickDoesNothing) {
    RecordingBackend backend(10, 10);
    TForm form(backend, kPlainForm);
    form.Click();
    // The handler is unset here, so Click has to check for one before calling it.
    EXPECT_TRUE(backend.calls.empty());
}

}  // namespace
