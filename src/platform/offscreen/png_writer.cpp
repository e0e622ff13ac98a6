/*
 * Encodes 0x00RRGGBB pixels as an RGB PNG through libpng, one row at a time, so only a single
 * converted row is held besides the caller's picture.
 */
#include "platform/offscreen/png_writer.h"

#include <png.h>

#include <cstdint>
#include <vector>

namespace {

// libpng's errors end the write; the caller names the file and errno's reason.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(std::FILE* f, const std::uint32_t* pixels, int w, int h) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
    // A libpng error in any call below jumps back here and returns false. The row buffer is built
    // before this point, so the jump skips no destructor and the vector is still freed on return.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
            // The casts keep the low byte: 0x00112233 becomes 0x11, 0x22, 0x33, whatever the
            // machine's byte order.
            row[3 * x] = static_cast<png_byte>(p >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
