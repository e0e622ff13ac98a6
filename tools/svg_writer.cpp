#include "svg_writer.h"

#include <string>

VectorBackend::VectorBackend(int width, int height) : width_(width), height_(height) {
    Paint(PixelOf(clBtnFace), PixelRect{0, 0, width, height});
}

void VectorBackend::Paint(std::uint32_t pixel, const PixelRect& area) {
    if (area.Empty()) return;
    if (area.x0 == 0 && area.y0 == 0 && area.x1 == width_ && area.y1 == height_) regions_.clear();  // all hidden
    regions_.push_back(Region{pixel, area});
}

void VectorBackend::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    const RectanglePixels r = RectanglePixelsOf(X1, Y1, X2, Y2, width_, height_);
    const std::uint32_t brushPixel = PixelOf(brush.Color), penPixel = PixelOf(pen.Color);
    // The pen under the whole of it and the brush on top: the pen shows on the ring.
    const bool penShows = r.brush.Empty() || r.brush.x0 != r.covered.x0 || r.brush.y0 != r.covered.y0 ||
                          r.brush.x1 != r.covered.x1 || r.brush.y1 != r.covered.y1;
    if (penShows) Paint(penPixel, r.covered);
    if (!penShows || brushPixel != penPixel) Paint(brushPixel, r.brush);
}

namespace {
// The class of the i-th colour: a, b, ..., z, ba, bb, ...
std::string ClassName(std::size_t i) {
    std::string name(1, static_cast<char>('a' + i % 26));
    while (i /= 26) name.insert(name.begin(), static_cast<char>('a' + i % 26));
    return name;
}
}  // namespace

// One path per run of regions of one colour, each region a subpath placed relative to
// the one before; the colours are classes of the style sheet.
bool VectorBackend::WriteSvg(std::FILE* f) const {
    std::vector<std::uint32_t> colours;
    auto classOf = [&](std::uint32_t pixel) {
        std::size_t i = 0;
        while (i < colours.size() && colours[i] != pixel) ++i;
        if (i == colours.size()) colours.push_back(pixel);
        return i;
    };
    std::vector<std::size_t> classes;
    classes.reserve(regions_.size());
    for (const Region& r : regions_) classes.push_back(classOf(r.pixel));

    std::fprintf(f,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                 "shape-rendering=\"crispEdges\">\n<style>",
                 width_, height_, width_, height_);
    for (std::size_t i = 0; i < colours.size(); ++i)
        std::fprintf(f, ".%s{fill:#%06x}", ClassName(i).c_str(), static_cast<unsigned>(colours[i]));
    std::fputs("</style>", f);
    long long x = 0, y = 0;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        const PixelRect& a = regions_[i].area;
        const bool first = i == 0 || classes[i] != classes[i - 1];
        if (first) {
            if (i) std::fputs("\"/>", f);
            std::fprintf(f, "\n<path class=\"%s\" d=\"M%lld %lld", ClassName(classes[i]).c_str(), a.x0, a.y0);
        } else {
            std::fprintf(f, "m%lld %lld", a.x0 - x, a.y0 - y);
        }
        std::fprintf(f, "h%lldv%lldh%lldz", a.x1 - a.x0, a.y1 - a.y0, a.x0 - a.x1);
        x = a.x0;
        y = a.y0;
    }
    if (!regions_.empty()) std::fputs("\"/>", f);
    std::fputs("\n</svg>\n", f);
    return !std::ferror(f);
}
