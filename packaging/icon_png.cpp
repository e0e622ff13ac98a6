// sivia-icon-png DIR: writes the compiled-in application icon as the launcher icons of a
// hicolor theme, DIR/NxN/apps/sivia.png for every size in kSizes, each a PNG with the
// icon's 16-colour palette. Run at build time.
//
// No size is blended or scaled down: 16 and 32 are the two designed pictures
// themselves; 64, 128 and 256 the 32 x 32 one at 2x, 4x and 8x; 48 the 32 x 32 one at
// 1.5x by nearest neighbour, each source pixel one or two pixels wide and tall; 24 the
// 16 x 16 one unscaled, centred on a transparent square (1.5x would make its one-pixel
// lines uneven).
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/icon.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

constexpr int kTransparent = 16;  // the palette entry after the icon's 16 colours

// How one launcher size is drawn: `picture` scaled to `scaled` pixels, centred on a
// transparent square of `size` pixels.
struct Layout {
    const TIconImage& picture;
    int size, scaled;
};

Layout LayoutFor(int size) {
    if (size == 24) return {kAppIcon.Small, size, kAppIcon.Small.Size};
    return {size < kAppIcon.Large.Size ? kAppIcon.Small : kAppIcon.Large, size, size};
}

// The palette index of pixel (x, y): the picture's pixel under the pixel's centre.
int IndexAt(const Layout& l, int x, int y) {
    const int margin = (l.size - l.scaled) / 2;
    x -= margin;
    y -= margin;
    if (x < 0 || y < 0 || x >= l.scaled || y >= l.scaled) return kTransparent;
    const int n = l.picture.Size;
    return l.picture.Index((2 * x + 1) * n / (2 * l.scaled), (2 * y + 1) * n / (2 * l.scaled));
}

bool WritePng(const std::string& path, const Layout& l) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "sivia-icon-png: cannot write %s\n", path.c_str());
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    png_init_io(png, f);
    // Four bits a pixel for the opaque sizes; eight, and a 17th, transparent entry, for
    // a picture on a margin.
    const bool margin = l.scaled < l.size;
    png_set_IHDR(png, info, l.size, l.size, margin ? 8 : 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[17] = {};
    for (int i = 0; i < 16; ++i) {
        const auto c = l.picture.Palette[i];
        palette[i] = png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
    }
    png_set_PLTE(png, info, palette, margin ? 17 : 16);
    if (margin) {
        png_byte alpha[17];
        for (int i = 0; i < 17; ++i) alpha[i] = i == kTransparent ? 0 : 255;
        png_set_tRNS(png, info, alpha, 17, nullptr);
    }
    png_write_info(png, info);
    std::vector<png_byte> row(l.size);
    for (int y = 0; y < l.size; ++y) {
        for (int x = 0; x < l.size; ++x) {
            const int index = IndexAt(l, x, y);
            if (margin)
                row[x] = png_byte(index);
            else
                row[x / 2] = png_byte(x % 2 ? (row[x / 2] & 0xF0) | index : index << 4);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sivia-icon-png DIR\n");
        return 2;
    }
    for (int size : kSizes) {
        const std::string n = std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / (n + "x" + n) / "apps";
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "sivia-icon-png: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
        if (!WritePng((dir / "sivia.png").string(), LayoutFor(size))) return 1;
    }
    return 0;
}
