#pragma once
// A client area that keeps every rectangle asked of it, in order, with its colours.
#include <vector>

#include "platform/forms.h"

struct RecordedRectangle {
    int X1, Y1, X2, Y2;
    TColor brush, pen;
    TBrushStyle style;
    bool operator==(const RecordedRectangle&) const = default;
};

class RecordingBackend : public TFormBackend {
public:
    RecordingBackend(int width, int height) : width(width), height(height) {}
    TClientSize ClientSize() const override { return {width, height}; }
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override {
        calls.push_back({X1, Y1, X2, Y2, brush.Color, pen.Color, brush.Style});
    }

    int width, height;
    std::vector<RecordedRectangle> calls;
};

// A form with no handlers over any backend.
inline const TFormResource kPlainForm = {0, 0, 100, 100, "test", {}, wsNormal, nullptr, 96, 13, nullptr};
