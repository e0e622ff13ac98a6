/*
 * Draws the surroundings of a plotted box (frame, ticks, axis names, title and legend) on a cairo
 * context or as an SVG document. LayOut comes first: it picks the ticks, measures the texts and
 * fixes the sizes, and its result goes with the same figure to DrawFigure or WriteSvgFigure. Both
 * hand over to Decorate, which works out every position once and draws through a Painter, so the
 * two outputs share their geometry. Texts are measured by cairo even when the output is SVG.
 * LayOut and Decorate add up the same margins separately, so a change to one needs the matching
 * change in the other.
 */
#include "figure.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>

namespace {

constexpr const char* kFamily = "DejaVu Sans";
constexpr double kLabelSize = 12, kNameSize = 14, kTitleSize = 15;
constexpr int kTick = 5, kGap = 4, kPad = 10, kSwatch = 12;
constexpr std::uint32_t kInk = 0x202020, kPaper = 0xFFFFFF;

struct Font {
    double size;
    cairo_font_slant_t slant;
    cairo_font_weight_t weight;
};
constexpr Font kLabelFont{kLabelSize, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL};
constexpr Font kNameFont{kNameSize, CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL};
constexpr Font kTitleFont{kTitleSize, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD};

void UseFont(cairo_t* cr, const Font& font) {
    cairo_select_font_face(cr, kFamily, font.slant, font.weight);
    cairo_set_font_size(cr, font.size);
}

// Takes 0xRRGGBB and ignores the top byte; kInk, 0x202020, gives 32 / 255 in each channel.
void SetColour(cairo_t* cr, std::uint32_t pixel) {
    cairo_set_source_rgb(cr, (pixel >> 16 & 255) / 255.0, (pixel >> 8 & 255) / 255.0, (pixel & 255) / 255.0);
}

// Text measured with the figure's fonts, on a context of its own.
class Measure {
public:
    Measure()
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1), cairo_surface_destroy),
          cr_(cairo_create(surface_.get()), cairo_destroy) {}
    double Width(const Font& font, const std::string& text) {
        UseFont(cr_.get(), font);
        cairo_text_extents_t e;
        cairo_text_extents(cr_.get(), text.c_str(), &e);
        // The advance, not the inked width: it counts the blank space around the glyphs, so it is
        // the distance the pen moves and the right measure for anchoring.
        return e.x_advance;
    }
    // Ascent plus descent: the height of a line.
    double Height(const Font& font) {
        UseFont(cr_.get(), font);
        cairo_font_extents_t e;
        cairo_font_extents(cr_.get(), &e);
        return e.ascent + e.descent;
    }
    double Ascent(const Font& font) {
        UseFont(cr_.get(), font);
        cairo_font_extents_t e;
        cairo_font_extents(cr_.get(), &e);
        return e.ascent;
    }

private:
    // The surface is declared before the context because members are built in this order and
    // destroyed in reverse: the context is created from the surface and goes first.
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr_;
};

// Writes a tick's value with just the decimals its step needs, so that all labels of an axis
// match: step 0.5 has a logarithm of about -0.3, whose floor is -1, hence one decimal. The 1e-9
// keeps a step such as 0.001 from gaining a decimal when its logarithm comes out a hair below -3.
// Large values and very fine steps use significant digits instead.
std::string Label(double value, double step) {
    char text[64];
    const double magnitude = std::fabs(value);
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    if (magnitude < 1e7 && decimals <= 9) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    } else {
        // Enough significant digits to tell neighbouring ticks apart.
        const int digits = std::clamp(static_cast<int>(std::ceil(std::log10(magnitude / step))) + 1, 1, 17);
        // For value 12345678 and step 1 the logarithm is about 7.09, so digits is 8 + 1 = 9 and
        // every digit is shown. The cap of 17 is enough to tell any two doubles apart.
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    }
    std::string label = text;
    // Only a text made wholly of zeros and a point loses its sign: "-0.0" becomes "0.0", while
    // "-0.5" stays.
    if (label[0] == '-' && label.find_first_not_of("0.", 1) == std::string::npos) label.erase(0, 1);  // no "-0"
    return label;
}

// The legend's size: its widest line and its lines' count.
double LegendWidth(Measure& m, const Figure& f) {
    double w = 0;
    // An entry's text starts after its swatch and a gap; a note has no swatch and starts at the
    // legend's left edge.
    for (const LegendEntry& e : f.legend) w = std::max(w, kSwatch + kGap + m.Width(kLabelFont, e.text));
    for (const std::string& note : f.notes) w = std::max(w, m.Width(kLabelFont, note));
    return w;
}

enum class Anchor { Start, Middle, End };

// What the figure is drawn with: cairo, or SVG elements. Coordinates are the figure's
// pixels, y down; a text's y is its baseline, or its middle where `middle` is set.
class Painter {
public:
    virtual ~Painter() = default;
    // One-pixel lines on whole pixels: the rectangle's outline and the segments.
    virtual void Lines(double x, double y, double w, double h, const std::vector<std::array<double, 4>>& segments) = 0;
    // The anchor says which end of the text x marks. With upwards the text is turned a quarter
    // turn anticlockwise about (x, y), so anchor and middle then act along the turned directions.
    // The default for upwards applies to calls made through Painter.
    virtual void Text(const char* cls, double x, double y, Anchor anchor, bool middle, const Font& font,
                      const std::string& text, bool upwards = false) = 0;
    // A square of the brush colour outlined in the pen colour, size pixels across.
    virtual void Swatch(double x, double y, int size, std::uint32_t brush, std::uint32_t pen) = 0;
};

// Everything but the plot, through the painter.
void Decorate(Painter& out, Measure& m, const Figure& f, const FigureLayout& l) {
    // The first row below the frame. With top 30 and a plot 400 high, the plot fills rows 30 to
    // 429, the frame takes row 430 and bottom is 431.
    const double left = l.plotLeft, top = l.plotTop, bottom = top + f.plotHeight + 1;
    // The frame just outside the plot; each tick's mark on the pixel its value falls in.
    std::vector<std::array<double, 4>> marks;
    for (const Tick& t : l.xTicks) {
        // A tick at the upper end of the axis has pixel equal to plotWidth, one past the last
        // column, so it is held to the last one: 600 of 600 becomes 599. The added half puts a
        // one-pixel line on the middle of that column.
        const double x = left + std::min(std::floor(t.pixel), f.plotWidth - 1.0) + 0.5;
        marks.push_back({x, bottom, x, bottom + kTick});
    }
    for (const Tick& t : l.yTicks) {
        const double y = top + std::min(std::floor(t.pixel), f.plotHeight - 1.0) + 0.5;
        marks.push_back({left - 1, y, left - 1 - kTick, y});
    }
    out.Lines(left - 0.5, top - 0.5, f.plotWidth + 1, f.plotHeight + 1, marks);
    const double labelBaseline = bottom + kTick + kGap + m.Ascent(kLabelFont);
    for (const Tick& t : l.xTicks)
        out.Text("xtick", left + t.pixel, labelBaseline, Anchor::Middle, false, kLabelFont, t.label);
    for (const Tick& t : l.yTicks)
        out.Text("ytick", left - 1 - kTick - kGap, top + t.pixel, Anchor::End, true, kLabelFont, t.label);
    const double nameBaseline = bottom + kTick + kGap + m.Height(kLabelFont) + kGap + m.Ascent(kNameFont);
    out.Text("name", left + f.plotWidth / 2.0, nameBaseline, Anchor::Middle, false, kNameFont, f.xName);
    out.Text("name", kPad + m.Height(kNameFont) / 2, top + f.plotHeight / 2.0, Anchor::Middle, true, kNameFont,
             f.yName, true);
    const double titleWidth = m.Width(kTitleFont, f.title);
    // std::clamp needs its lower bound not above its upper one. That holds because LayOut makes
    // the figure at least as wide as the title plus a pad on each side.
    out.Text("title", std::clamp(left + (f.plotWidth - titleWidth) / 2, double(kPad), l.width - kPad - titleWidth),
             kPad + m.Ascent(kTitleFont), Anchor::Start, false, kTitleFont, f.title);
    // The legend: each class's swatch and its text; then the notes.
    const double legendLeft = left + f.plotWidth + 1 + 2 * kPad;
    // Rounded here and at each step down, so that the swatches start on whole pixels and their
    // outlines stay sharp.
    double y = std::round(top + m.Ascent(kLabelFont) / 4);
    for (const LegendEntry& e : f.legend) {
        out.Swatch(legendLeft, y, kSwatch, e.brush, e.pen);
        out.Text("legend", legendLeft + kSwatch + kGap, y + kSwatch - 1, Anchor::Start, false, kLabelFont, e.text);
        y += std::round(m.Height(kLabelFont) + kGap);
    }
    for (const std::string& note : f.notes) {
        out.Text("legend", legendLeft, y + kSwatch - 1, Anchor::Start, false, kLabelFont, note);
        y += std::round(m.Height(kLabelFont) + kGap);
    }
}

// Where a line of digits has its middle, below its baseline, in ascents.
constexpr double kMiddleOfDigits = 0.36;

class CairoPainter : public Painter {
public:
    CairoPainter(cairo_t* cr, Measure& m) : cr_(cr), m_(m) {}
    void Lines(double x, double y, double w, double h, const std::vector<std::array<double, 4>>& segments) override {
        SetColour(cr_, kInk);
        cairo_set_line_width(cr_, 1);
        // Without antialiasing each line fills whole pixels in the plain ink colour; the default
        // is put back afterwards for the swatches.
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_rectangle(cr_, x, y, w, h);
        for (const auto& s : segments) {
            cairo_move_to(cr_, s[0], s[1]);
            cairo_line_to(cr_, s[2], s[3]);
        }
        cairo_stroke(cr_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
    }
    void Text(const char*, double x, double y, Anchor anchor, bool middle, const Font& font, const std::string& text,
              bool upwards) override {
        const double width = m_.Width(font, text);
        // Cairo draws text from its left end, so the anchor becomes a shift back: a text 40 wide
        // starts at 0, -20 or -40.
        const double along = anchor == Anchor::Start ? 0 : anchor == Anchor::Middle ? -width / 2 : -width;
        const double across = middle ? m_.Ascent(font) * kMiddleOfDigits : 0;
        cairo_save(cr_);
        SetColour(cr_, kInk);
        UseFont(cr_, font);
        // Moving the origin to (x, y) before turning makes the rotation pivot there, and the
        // shifts along and across then follow the turned text.
        cairo_translate(cr_, x, y);
        if (upwards) cairo_rotate(cr_, -std::numbers::pi / 2);
        cairo_move_to(cr_, along, across);
        cairo_show_text(cr_, text.c_str());
        cairo_restore(cr_);
    }
    void Swatch(double x, double y, int size, std::uint32_t brush, std::uint32_t pen) override {
        // The outline's width is the one Lines set on this context, so Lines has to be called
        // first, as Decorate does; cairo's own default is 2. The half pixel and size - 1 make the
        // outlined square exactly size pixels across.
        cairo_rectangle(cr_, x + 0.5, y + 0.5, size - 1, size - 1);
        SetColour(cr_, brush);
        cairo_fill_preserve(cr_);
        SetColour(cr_, pen);
        cairo_stroke(cr_);
    }

private:
    cairo_t* cr_;
    Measure& m_;
};

// Text as XML character data.
std::string Escaped(const std::string& text) {
    std::string out;
    // Bytes of multi-byte UTF-8 characters never equal these ASCII ones and pass through
    // unchanged. Quotes pass too, so the result suits element content, not an attribute value.
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

class SvgPainter : public Painter {
public:
    explicit SvgPainter(std::FILE* f) : f_(f) {}
    void Lines(double x, double y, double w, double h, const std::vector<std::array<double, 4>>& segments) override {
        // The path is left open at the end of the frame so that the tick marks join the same
        // element; the closing quote comes after them.
        std::fprintf(f_, "\n<path class=\"axes\" shape-rendering=\"crispEdges\" fill=\"none\" stroke=\"#%06x\" "
                         "d=\"M%g %gh%gv%gh%gz", kInk, x, y, w, h, -w);
        for (const auto& s : segments) std::fprintf(f_, "M%g %gL%g %g", s[0], s[1], s[2], s[3]);
        std::fputs("\"/>", f_);
    }
    void Text(const char* cls, double x, double y, Anchor anchor, bool middle, const Font& font, const std::string& text,
              bool upwards) override {
        std::fprintf(f_, "\n<text class=\"%s\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"%s\" font-size=\"%g\"", cls, x, y,
                     anchor == Anchor::Start ? "start" : anchor == Anchor::Middle ? "middle" : "end", font.size);
        if (font.slant == CAIRO_FONT_SLANT_ITALIC) std::fputs(" font-style=\"italic\"", f_);
        if (font.weight == CAIRO_FONT_WEIGHT_BOLD) std::fputs(" font-weight=\"bold\"", f_);
        if (middle) std::fputs(" dominant-baseline=\"central\"", f_);
        if (upwards) std::fprintf(f_, " transform=\"rotate(-90 %.2f %.2f)\"", x, y);
        std::fprintf(f_, ">%s</text>", Escaped(text).c_str());
    }
    void Swatch(double x, double y, int size, std::uint32_t brush, std::uint32_t pen) override {
        std::fprintf(f_, "\n<rect x=\"%g\" y=\"%g\" width=\"%d\" height=\"%d\" fill=\"#%06x\" stroke=\"#%06x\"/>",
                     x + 0.5, y + 0.5, size - 1, size - 1, brush, pen);
    }

private:
    std::FILE* f_;
};

}  // namespace

// Places ticks at round multiples of a step of 1, 2 or 5 times a power of ten, about spacing
// pixels apart or more. For [-3, 3] on 640 pixels with spacing 80, most is 8 and raw 0.75; the
// step climbs through 0.1, 0.2 and 0.5 to 1, which gives seven ticks. With down set, pixels count
// from the top, so lo lands at the bottom.
std::vector<Tick> AxisTicks(double lo, double hi, int pixels, bool down, int spacing) {
    const int most = std::max(2, pixels / std::max(1, spacing));
    const double raw = (hi - lo) / most;
    // The least round step at most `most` ticks give, as mantissa x power.
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    // An empty, reversed or infinitely long range also ends here, with no ticks, since its power
    // comes out zero, NaN or infinite.
    if (!(power > 0) || !std::isfinite(power)) return {};  // a box among the subnormals
    int mantissa = 1;
    while (mantissa * power < raw) mantissa = mantissa == 1 ? 2 : mantissa == 2 ? 5 : (power *= 10, 1);
    std::vector<Tick> ticks;
    // Where that leaves fewer than two ticks, the next smaller steps, a few at most.
    for (int tries = 0; tries < 3 && ticks.size() < 2; ++tries) {
        const double step = mantissa * power;
        ticks.clear();
        // k is a double because lo / step can exceed any integer type. Each value is a product k *
        // step rather than a running sum, so rounding errors do not build up along the axis.
        for (double k = std::ceil(lo / step); k <= std::floor(hi / step); ++k) {
            // Past 2^53 the count stands still: the step is finer than the doubles there.
            if (k + 1 == k) break;
            const double value = k * step;
            // A step below the doubles' spacing rounds neighbours to one value: one tick.
            if (value < lo || value > hi || (!ticks.empty() && value == ticks.back().value)) continue;
            const double along = (value - lo) / (hi - lo) * pixels;
            ticks.push_back(Tick{value, down ? pixels - along : along, Label(value, step)});
        }
        // Goes down the same ladder, 5, 2, 1, then 5 of the next lower power. On [0.3, 1.7] with
        // most 2 the step 1 finds only the tick 1; the next step, 0.5, finds 0.5, 1 and 1.5.
        mantissa = mantissa == 5 ? 2 : mantissa == 2 ? 1 : (power /= 10, 5);
    }
    return ticks;
}

FigureLayout LayOut(const Figure& f) {
    Measure m;
    FigureLayout l{};
    l.xTicks = AxisTicks(f.box.xlo, f.box.xhi, f.plotWidth, false, 80);
    l.yTicks = AxisTicks(f.box.ylo, f.box.yhi, f.plotHeight, true, 80);
    double yLabels = 0;
    for (const Tick& t : l.yTicks) yLabels = std::max(yLabels, m.Width(kLabelFont, t.label));
    // From the left edge: pad, the turned y name, gap, the widest y label, gap, tick mark and one
    // pixel of frame. The y ticks must therefore be chosen and measured before this.
    l.plotLeft = static_cast<int>(std::ceil(kPad + m.Height(kNameFont) + kGap + yLabels + kGap + kTick + 1));
    l.plotTop = static_cast<int>(std::ceil(kPad + (f.title.empty() ? 0 : m.Height(kTitleFont) + kPad)));
    const double legendHeight = (f.legend.size() + f.notes.size()) * (m.Height(kLabelFont) + kGap);
    const double right = 1 + 2 * kPad + LegendWidth(m, f) + kPad;
    const double bottom = 1 + kTick + kGap + m.Height(kLabelFont) + kGap + m.Height(kNameFont) + kPad;
    // The title may be wider than plot and legend together, and below, the legend may be taller
    // than the plot with its axis texts; the larger need decides.
    l.width = static_cast<int>(std::ceil(std::max(l.plotLeft + f.plotWidth + right,
                                                  m.Width(kTitleFont, f.title) + 2 * kPad)));
    l.height = static_cast<int>(std::ceil(std::max(l.plotTop + f.plotHeight + bottom, l.plotTop + legendHeight + kPad)));
    return l;
}

// Leaves the plot to the caller, who must draw it afterwards because the paper covers everything
// already there. The save and restore give the context back with its former colour, font and line
// settings.
void DrawFigure(cairo_t* cr, const Figure& figure, const FigureLayout& layout) {
    Measure m;
    cairo_save(cr);
    SetColour(cr, kPaper);
    cairo_paint(cr);
    CairoPainter painter(cr, m);
    Decorate(painter, m, figure, layout);
    cairo_restore(cr);
}

bool WriteSvgFigure(std::FILE* f, const Figure& figure, const FigureLayout& l,
                    const std::function<void(std::FILE*)>& plot) {
    std::fprintf(f,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                 "font-family=\"%s, sans-serif\" fill=\"#%06x\">\n<rect width=\"%d\" height=\"%d\" fill=\"#%06x\"/>\n"
                 "<g transform=\"translate(%d %d)\" shape-rendering=\"crispEdges\">\n",
                 l.width, l.height, l.width, l.height, kFamily, kInk, l.width, l.height, kPaper, l.plotLeft, l.plotTop);
    // The callback writes inside a group moved to the plot's corner, so its coordinates start at
    // (0, 0) there. The decorations follow outside the group, in the figure's own coordinates.
    plot(f);
    std::fputs("\n</g>", f);
    Measure m;
    SvgPainter painter(f);
    Decorate(painter, m, figure, l);
    std::fputs("\n</svg>\n", f);
    // A stream's error flag stays set, so this one check covers all the writes above. Output still
    // buffered can yet fail when the caller flushes or closes the stream.
    return !std::ferror(f);
}

// A cairo write callback whose stream must be a FILE pointer; a short write is reported as an
// error, which cairo keeps as the status of the surface being written.
cairo_status_t WriteToStream(void* stream, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(stream)) == length ? CAIRO_STATUS_SUCCESS
                                                                                   : CAIRO_STATUS_WRITE_ERROR;
}

// Call this only once no cairo object is left alive, as cairo's reset demands. Cairo goes first
// because its font caches hold Fontconfig objects, which FcFini then frees.
void ReleaseFigureFonts() {
    cairo_debug_reset_static_data();
    FcFini();
}
