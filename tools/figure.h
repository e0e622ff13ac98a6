#pragma once
// A figure around a plot: the plot's frame, the two axes with ticks at round numbers and
// their labels, the unknowns' names along them, a title and a legend, laid out once and
// drawn through cairo (raster or PDF) or written as SVG with its text as text. The plot
// itself is the caller's: the figure only leaves its area, plotLeft, plotTop and the
// plot's size, untouched.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sivia/sivia.h>

// One entry of the legend: a swatch of the class's colours and its text.
struct LegendEntry {
    std::uint32_t brush, pen;  // 0x00RRGGBB
    std::string text;
};

struct Figure {
    int plotWidth, plotHeight;  // pixels
    sivia::Box box;             // the world the plot shows: x left to right, y bottom to top
    std::string xName, yName, title;
    std::vector<LegendEntry> legend;
    std::vector<std::string> notes;  // lines under the legend
};

// A tick of an axis: its value, where it falls (pixels from the plot's left edge for x,
// from its top edge for y, as the frame maps the box), and its label.
struct Tick {
    double value, pixel;
    std::string label;
};

// Ticks at the multiples of one round step (1, 2 or 5 times a power of ten) in
// [lo, hi], in increasing value, at least `spacing` pixels apart on an axis `pixels`
// long; `down`: the axis's pixels grow as values fall (y). lo < hi, both finite.
std::vector<Tick> AxisTicks(double lo, double hi, int pixels, bool down, int spacing);

// Where everything goes, measured with the figure's font.
struct FigureLayout {
    int width, height;      // the whole figure
    int plotLeft, plotTop;  // the plot's place in it
    std::vector<Tick> xTicks, yTicks;
};

FigureLayout LayOut(const Figure& figure);

// Draws everything but the plot: the background, frame, ticks, labels, names, title and
// legend. Leaves the plot's area as it found it.
void DrawFigure(cairo_t* cr, const Figure& figure, const FigureLayout& layout);

// The whole figure as one SVG document, the text as text elements (classes xtick and
// ytick for the tick labels, at the ticks' positions), with `plot` writing the plot's
// content in its own pixel coordinates. False if writing failed.
bool WriteSvgFigure(std::FILE* f, const Figure& figure, const FigureLayout& layout,
                    const std::function<void(std::FILE*)>& plot);

// Gives back what cairo and fontconfig keep for the rest of the process (font caches):
// once no figure is drawn any more, so that a leak checker sees only real leaks.
void ReleaseFigureFonts();

// cairo's PDF stream writing into a C stream.
cairo_status_t WriteToStream(void* stream, const unsigned char* data, unsigned int length);
