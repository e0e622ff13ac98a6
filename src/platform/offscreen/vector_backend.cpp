#include "vector_backend.h"

#include <algorithm>
#include <string>

VectorBackend::VectorBackend(int width, int height) : width_(width), height_(height) {
    Paint(PixelOf(clBtnFace), PixelRect{0, 0, width, height});
}

namespace {
bool Overlap(const PixelRect& a, const PixelRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
// The class of the i-th colour: a, b, ..., z, ba, bb, ...
std::string ClassName(std::size_t i) {
    std::string name(1, static_cast<char>('a' + i % 26));
    while (i /= 26) name.insert(name.begin(), static_cast<char>('a' + i % 26));
    return name;
}
// How many areas painted since a layer of the same colour are looked at for joining it.
constexpr std::size_t kLookBack = 256;
}  // namespace

// An area joins the latest layer of its colour when nothing painted since overlaps it:
// painting it earlier then changes no pixel, and the file has fewer, longer paths.
void VectorBackend::Paint(std::uint32_t pixel, const PixelRect& area) {
    if (area.Empty()) return;
    if (area.x0 == 0 && area.y0 == 0 && area.x1 == width_ && area.y1 == height_) layers_.clear();  // all hidden
    std::size_t looked = 0;
    for (auto layer = layers_.rbegin(); layer != layers_.rend() && looked < kLookBack; ++layer) {
        if (layer->pixel == pixel) {
            layer->areas.push_back(area);
            return;
        }
        if (std::any_of(layer->areas.begin(), layer->areas.end(), [&](const PixelRect& a) { return Overlap(a, area); }))
            break;
        looked += layer->areas.size();
    }
    layers_.push_back(Layer{pixel, {area}});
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

bool VectorBackend::WriteSvg(std::FILE* f) const {
    std::fprintf(f,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                 "shape-rendering=\"crispEdges\">\n",
                 width_, height_, width_, height_);
    WriteSvgContent(f);
    std::fputs("\n</svg>\n", f);
    return !std::ferror(f);
}

// One path a layer, each area a subpath placed relative to the one before; the colours
// are classes of the style sheet.
void VectorBackend::WriteSvgContent(std::FILE* f) const {
    std::vector<std::uint32_t> colours;
    std::vector<std::size_t> classes;  // of each layer
    for (const Layer& layer : layers_) {
        std::size_t i = 0;
        while (i < colours.size() && colours[i] != layer.pixel) ++i;
        if (i == colours.size()) colours.push_back(layer.pixel);
        classes.push_back(i);
    }
    std::fputs("<style>", f);
    for (std::size_t i = 0; i < colours.size(); ++i)
        std::fprintf(f, ".%s{fill:#%06x}", ClassName(i).c_str(), static_cast<unsigned>(colours[i]));
    std::fputs("</style>", f);
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        std::fprintf(f, "\n<path class=\"%s\" d=\"", ClassName(classes[i]).c_str());
        long long x = 0, y = 0;
        char move = 'M';
        for (const PixelRect& a : layers_[i].areas) {
            std::fprintf(f, "%c%lld %lldh%lldv%lldh%lldz", move, a.x0 - x, a.y0 - y, a.x1 - a.x0, a.y1 - a.y0,
                         a.x0 - a.x1);
            x = a.x0;
            y = a.y0;
            move = 'm';
        }
        std::fputs("\"/>", f);
    }
}
