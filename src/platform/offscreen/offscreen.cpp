/*
 * Sizes the pixel buffer, negative sides counting as 0, and clears it.
 */
#include "offscreen.h"

void OffscreenBackend::Resize(int width, int height) {
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, PixelOf(clBtnFace));
}
