/*
 * Sizes the page's pixel buffer and passes its clicks to the form by way of the presenter.
 */
#include "web_window.h"

#include <cstdint>
#include <memory>

#include "platform/raster.h"

namespace {
WebWindow* mainWindow = nullptr;
}

std::uint32_t WebWindow::FramePixel(TColor color) const { return CanvasPixelOf(color); }

void WebWindow::Resize(int width, int height) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    // Widened before multiplying: 65536 x 65536 gives 4294967296 here, where a 32-bit product
    // would wrap to 0.
    const std::uint64_t count = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    if (count > pixels_.max_size()) StopModule("the canvas has more pixels than the module's memory can address");
    pixels_.resize(static_cast<std::size_t>(count));
    presenter_.ShowBackground();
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
