#include "web_window.h"

#include <cstdint>
#include <memory>

#include "platform/raster.h"

namespace {
WebWindow* mainWindow = nullptr;
}

void WebWindow::Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) {
    RasterRectangle(PixelBuffer{pixels_.data(), width_, height_, width_}, X1, Y1, X2, Y2,
                    CanvasPixelOf(brush.Color), CanvasPixelOf(pen.Color));
}

void WebWindow::Resize(int width, int height) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    const std::uint64_t count = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    if (count > pixels_.max_size()) StopModule("the canvas has more pixels than the module's memory can address");
    pixels_.assign(static_cast<std::size_t>(count), CanvasPixelOf(clBtnFace));
}

void WebWindow::Click() {
    if (form_) form_->Click();
}

WebWindow* MainWebWindow() { return mainWindow; }

std::unique_ptr<TWindow> NewPlatformWindow() {
    auto window = std::make_unique<WebWindow>();
    mainWindow = window.get();
    return window;
}
