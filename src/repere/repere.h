#pragma once
// The drawing frame: the world rectangle that fills a form's client area, and the
// painting of one box on it.
#include "box/box.h"
#include "interval/interval.h"
#include "platform/forms.h"
#include "sivia/pave.h"

class repere {
public:
    interval yrange;  // world y from the bottom edge (Inf) to the top edge (Sup)
    interval xrange;  // world x from the left edge (Inf) to the right edge (Sup)
    TForm* form;      // borrowed

    // Each pair of bounds may come in either order.
    repere(TForm* form, double xmin, double xmax, double ymin, double ymax)
        : yrange(ymin, ymax), xrange(xmin, xmax), form(form) {}
};

// Paints box X (x = X[1], y = X[2]) as a rectangle filled with brush and outlined with
// pen, stretched one pixel right and one up, at the client size read now. Leaves the
// canvas with these settings. An empty box changes nothing, the canvas included.
void DrawBox(const repere& R, const box& X, TColor brush, TColor pen, TBrushStyle style);

// The same for the box [xlo, xhi] x [ylo, yhi]: the same pixels as the box of those
// intervals.
void DrawBox(const repere& R, const PaveBox& X, TColor brush, TColor pen, TBrushStyle style);
