#include "figure.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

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
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> cr_;
};

std::string Label(double value, double step) {
    char text[64];
    const double magnitude = std::fabs(value);
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    if (magnitude < 1e7 && decimals <= 9) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    } else {
        // Enough significant digits to tell neighbouring ticks apart.
        const int digits = std::clamp(static_cast<int>(std::ceil(std::log10(magnitude / step))) + 1, 1, 17);
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    }
    std::string label = text;
    if (label[0] == '-' && label.find_first_not_of("0.", 1) == std::string::npos) label.erase(0, 1);  // no "-0"
    return label;
}

// The legend's size: its widest line and its lines' count.
double LegendWidth(Measure& m, const Figure& f) {
    double w = 0;
    for (const LegendEntry& e : f.legend) w = std::max(w, kSwatch + kGap + m.Width(kLabelFont, e.text));
    for (const std::string& note : f.notes) w = std::max(w, m.Width(kLabelFont, note));
    return w;
}

struct Places {
    double xNameBaseline, yNameCentre, titleBaseline, legendLeft, legendTop, line;
};

// The places of the text, from the layout.
Places PlacesOf(Measure& m, const Figure& f, const FigureLayout& l) {
    Places p;
    const double labelAscent = m.Ascent(kLabelFont);
    const int bottom = l.plotTop + f.plotHeight + 1;
    p.xNameBaseline = bottom + kTick + kGap + m.Height(kLabelFont) + kGap + m.Ascent(kNameFont);
    p.yNameCentre = kPad + m.Height(kNameFont) / 2;
    p.titleBaseline = kPad + m.Ascent(kTitleFont);
    p.legendLeft = l.plotLeft + f.plotWidth + 1 + 2 * kPad;
    p.legendTop = l.plotTop + labelAscent / 4;
    p.line = m.Height(kLabelFont) + kGap;
    return p;
}

}  // namespace

std::vector<Tick> AxisTicks(double lo, double hi, int pixels, bool down, int spacing) {
    const int most = std::max(2, pixels / std::max(1, spacing));
    const double raw = (hi - lo) / most;
    // The least round step at most `most` ticks give, as mantissa x power.
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    if (!(power > 0) || !std::isfinite(power)) return {};  // a box among the subnormals
    int mantissa = 1;
    while (mantissa * power < raw) mantissa = mantissa == 1 ? 2 : mantissa == 2 ? 5 : (power *= 10, 1);
    std::vector<Tick> ticks;
    // Where that leaves fewer than two ticks, the next smaller steps, a few at most.
    for (int tries = 0; tries < 3 && ticks.size() < 2; ++tries) {
        const double step = mantissa * power;
        ticks.clear();
        for (double k = std::ceil(lo / step); k <= std::floor(hi / step); ++k) {
            const double value = k * step;
            if (value < lo || value > hi) continue;
            const double along = (value - lo) / (hi - lo) * pixels;
            ticks.push_back(Tick{value, down ? pixels - along : along, Label(value, step)});
        }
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
    l.plotLeft = static_cast<int>(std::ceil(kPad + m.Height(kNameFont) + kGap + yLabels + kGap + kTick + 1));
    l.plotTop = static_cast<int>(std::ceil(kPad + (f.title.empty() ? 0 : m.Height(kTitleFont) + kPad)));
    const double legendHeight = (f.legend.size() + f.notes.size()) * (m.Height(kLabelFont) + kGap);
    const double right = 1 + 2 * kPad + LegendWidth(m, f) + kPad;
    const double bottom = 1 + kTick + kGap + m.Height(kLabelFont) + kGap + m.Height(kNameFont) + kPad;
    l.width = static_cast<int>(std::ceil(std::max(l.plotLeft + f.plotWidth + right,
                                                  m.Width(kTitleFont, f.title) + 2 * kPad)));
    l.height = static_cast<int>(std::ceil(std::max(l.plotTop + f.plotHeight + bottom, l.plotTop + legendHeight + kPad)));
    return l;
}

void DrawFigure(cairo_t* cr, const Figure& f, const FigureLayout& l) {
    Measure m;
    const Places p = PlacesOf(m, f, l);
    cairo_save(cr);
    SetColour(cr, kPaper);
    cairo_paint(cr);
    // The frame just outside the plot and the ticks, on whole pixels.
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 1);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, l.plotLeft - 0.5, l.plotTop - 0.5, f.plotWidth + 1, f.plotHeight + 1);
    const double bottom = l.plotTop + f.plotHeight + 1;
    for (const Tick& t : l.xTicks) {
        const double x = l.plotLeft + std::min(std::floor(t.pixel), f.plotWidth - 1.0) + 0.5;
        cairo_move_to(cr, x, bottom);
        cairo_line_to(cr, x, bottom + kTick);
    }
    for (const Tick& t : l.yTicks) {
        const double y = l.plotTop + std::min(std::floor(t.pixel), f.plotHeight - 1.0) + 0.5;
        cairo_move_to(cr, l.plotLeft - 1, y);
        cairo_line_to(cr, l.plotLeft - 1 - kTick, y);
    }
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    UseFont(cr, kLabelFont);
    const double labelAscent = m.Ascent(kLabelFont);
    for (const Tick& t : l.xTicks) {
        cairo_move_to(cr, l.plotLeft + t.pixel - m.Width(kLabelFont, t.label) / 2, bottom + kTick + kGap + labelAscent);
        cairo_show_text(cr, t.label.c_str());
    }
    for (const Tick& t : l.yTicks) {
        cairo_move_to(cr, l.plotLeft - 1 - kTick - kGap - m.Width(kLabelFont, t.label),
                      l.plotTop + t.pixel + labelAscent * 0.36);
        cairo_show_text(cr, t.label.c_str());
    }
    UseFont(cr, kNameFont);
    cairo_move_to(cr, l.plotLeft + f.plotWidth / 2.0 - m.Width(kNameFont, f.xName) / 2, p.xNameBaseline);
    cairo_show_text(cr, f.xName.c_str());
    cairo_save(cr);
    cairo_translate(cr, p.yNameCentre, l.plotTop + f.plotHeight / 2.0);
    cairo_rotate(cr, -M_PI / 2);
    cairo_move_to(cr, -m.Width(kNameFont, f.yName) / 2, m.Ascent(kNameFont) * 0.36);
    cairo_show_text(cr, f.yName.c_str());
    cairo_restore(cr);
    UseFont(cr, kTitleFont);
    const double titleWidth = m.Width(kTitleFont, f.title);
    cairo_move_to(cr, std::clamp(l.plotLeft + (f.plotWidth - titleWidth) / 2, double(kPad), l.width - kPad - titleWidth),
                  p.titleBaseline);
    cairo_show_text(cr, f.title.c_str());
    // The legend: each class's swatch, outlined in its pen, and its text; then the notes.
    UseFont(cr, kLabelFont);
    double y = p.legendTop;
    for (const LegendEntry& e : f.legend) {
        cairo_rectangle(cr, p.legendLeft + 0.5, std::round(y) + 0.5, kSwatch - 1, kSwatch - 1);
        SetColour(cr, e.brush);
        cairo_fill_preserve(cr);
        SetColour(cr, e.pen);
        cairo_stroke(cr);
        SetColour(cr, kInk);
        cairo_move_to(cr, p.legendLeft + kSwatch + kGap, std::round(y) + kSwatch - 1);
        cairo_show_text(cr, e.text.c_str());
        y += p.line;
    }
    for (const std::string& note : f.notes) {
        cairo_move_to(cr, p.legendLeft, std::round(y) + kSwatch - 1);
        cairo_show_text(cr, note.c_str());
        y += p.line;
    }
    cairo_restore(cr);
}

namespace {

// Text as XML character data.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

void SvgText(std::FILE* f, const char* cls, double x, double y, const char* anchor, const Font& font,
             const std::string& text, const char* extra = "") {
    std::fprintf(f, "\n<text class=\"%s\" x=\"%.2f\" y=\"%.2f\" text-anchor=\"%s\" font-size=\"%g\"%s%s%s>%s</text>", cls,
                 x, y, anchor, font.size, font.slant == CAIRO_FONT_SLANT_ITALIC ? " font-style=\"italic\"" : "",
                 font.weight == CAIRO_FONT_WEIGHT_BOLD ? " font-weight=\"bold\"" : "", extra, Escaped(text).c_str());
}

}  // namespace

bool WriteSvgFigure(std::FILE* f, const Figure& fig, const FigureLayout& l,
                    const std::function<void(std::FILE*)>& plot) {
    Measure m;
    const Places p = PlacesOf(m, fig, l);
    std::fprintf(f,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                 "font-family=\"%s, sans-serif\" fill=\"#%06x\">\n<rect width=\"%d\" height=\"%d\" fill=\"#%06x\"/>\n"
                 "<g transform=\"translate(%d %d)\" shape-rendering=\"crispEdges\">\n",
                 l.width, l.height, l.width, l.height, kFamily, kInk, l.width, l.height, kPaper, l.plotLeft, l.plotTop);
    plot(f);
    std::fputs("\n</g>", f);
    // The frame and the ticks, on whole pixels as in the raster.
    const int bottom = l.plotTop + fig.plotHeight + 1;
    std::fprintf(f, "\n<path class=\"axes\" shape-rendering=\"crispEdges\" fill=\"none\" stroke=\"#%06x\" d=\"M%g %gh%dv%dh%dz",
                 kInk, l.plotLeft - 0.5, l.plotTop - 0.5, fig.plotWidth + 1, fig.plotHeight + 1, -fig.plotWidth - 1);
    for (const Tick& t : l.xTicks)
        std::fprintf(f, "M%g %dv%d", l.plotLeft + std::min(std::floor(t.pixel), fig.plotWidth - 1.0) + 0.5, bottom, kTick);
    for (const Tick& t : l.yTicks)
        std::fprintf(f, "M%d %gh%d", l.plotLeft - 1, l.plotTop + std::min(std::floor(t.pixel), fig.plotHeight - 1.0) + 0.5,
                     -kTick);
    std::fputs("\"/>", f);
    const double labelAscent = m.Ascent(kLabelFont);
    for (const Tick& t : l.xTicks)
        SvgText(f, "xtick", l.plotLeft + t.pixel, bottom + kTick + kGap + labelAscent, "middle", kLabelFont, t.label);
    for (const Tick& t : l.yTicks)
        SvgText(f, "ytick", l.plotLeft - 1 - kTick - kGap, l.plotTop + t.pixel, "end", kLabelFont, t.label,
                " dominant-baseline=\"central\"");
    SvgText(f, "name", l.plotLeft + fig.plotWidth / 2.0, p.xNameBaseline, "middle", kNameFont, fig.xName);
    char rotate[96];
    std::snprintf(rotate, sizeof rotate, " dominant-baseline=\"central\" transform=\"rotate(-90 %.2f %.2f)\"",
                  p.yNameCentre, l.plotTop + fig.plotHeight / 2.0);
    SvgText(f, "name", p.yNameCentre, l.plotTop + fig.plotHeight / 2.0, "middle", kNameFont, fig.yName, rotate);
    const double titleWidth = m.Width(kTitleFont, fig.title);
    SvgText(f, "title",
            std::clamp(l.plotLeft + (fig.plotWidth - titleWidth) / 2, double(kPad), l.width - kPad - titleWidth),
            p.titleBaseline, "start", kTitleFont, fig.title);
    double y = p.legendTop;
    for (const LegendEntry& e : fig.legend) {
        std::fprintf(f, "\n<rect x=\"%g\" y=\"%g\" width=\"%d\" height=\"%d\" fill=\"#%06x\" stroke=\"#%06x\"/>",
                     p.legendLeft + 0.5, std::round(y) + 0.5, kSwatch - 1, kSwatch - 1, e.brush, e.pen);
        SvgText(f, "legend", p.legendLeft + kSwatch + kGap, std::round(y) + kSwatch - 1, "start", kLabelFont, e.text);
        y += p.line;
    }
    for (const std::string& note : fig.notes) {
        SvgText(f, "legend", p.legendLeft, std::round(y) + kSwatch - 1, "start", kLabelFont, note);
        y += p.line;
    }
    std::fputs("\n</svg>\n", f);
    return !std::ferror(f);
}

cairo_status_t WriteToStream(void* stream, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(stream)) == length ? CAIRO_STATUS_SUCCESS
                                                                                   : CAIRO_STATUS_WRITE_ERROR;
}

void ReleaseFigureFonts() {
    cairo_debug_reset_static_data();
    FcFini();
}
