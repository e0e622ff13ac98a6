#include "web_window.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/raster.h"

namespace {
WebWindow* mainWindow = nullptr;
}

std::uint32_t WebWindow::FramePixel(TColor color) const { return CanvasPixelOf(color); }

void WebWindow::Resize(int width, int height) {
    tiled_ = false;
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    const std::uint64_t count = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    if (count > pixels_.max_size()) StopModule("the canvas has more pixels than the module's memory can address");
    pixels_.resize(static_cast<std::size_t>(count));
    presenter_.ShowBackground();
}

void WebWindow::Tile(int width, int height, int x0, int y0, int x1, int y1) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    x0 = std::clamp(x0, 0, width_), x1 = std::clamp(x1, x0, width_);
    y0 = std::clamp(y0, 0, height_), y1 = std::clamp(y1, y0, height_);
    tiled_ = true;
    tile_[0] = x0, tile_[1] = y0, tile_[2] = x1, tile_[3] = y1;
    pixels_.assign(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0), 0);
}

// A corner on the tile, at most a pixel beyond its edges: a rectangle so moved clips the
// same, its brush and pen where they were (it goes beyond the tile only where the tile
// ends at the client area's edge, or covers nothing of the tile).
namespace {
int OnTile(int v, int origin, int size) {
    return static_cast<int>(std::clamp(static_cast<long long>(v) - origin, -1LL, size + 1LL));
}
}  // namespace

void WebWindow::TileRectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    const int width = tile_[2] - tile_[0], height = tile_[3] - tile_[1];
    RasterRectangle(PixelBuffer{pixels_.data(), width, height, width}, OnTile(X1, tile_[0], width),
                    OnTile(Y1, tile_[1], height), OnTile(X2, tile_[0], width), OnTile(Y2, tile_[1], height),
                    CanvasPixelOf(brush.Color), CanvasPixelOf(pen.Color));
}

void WebWindow::Click() {
    if (form_) presenter_.Click(*form_);
}

WebWindow* MainWebWindow() { return mainWindow; }

std::unique_ptr<TWindow> NewPlatformWindow() {
    auto window = std::make_unique<WebWindow>();
    // Borrowed: the caller owns the window and must keep it alive while the page calls.
    mainWindow = window.get();
    return window;
}
