// sivia-icon-png FILE: writes the compiled-in application icon as a 32 x 32 PNG with a
// 16-colour palette, for the desktop's icon theme. Run at build time.
#include <png.h>

#include <cstdio>
#include <vector>

#include "app/icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sivia-icon-png FILE.png\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "sivia-icon-png: cannot write %s\n", argv[1]);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(argv[1]);
        return 1;
    }
    png_init_io(png, f);
    const TIconImage& image = kAppIcon.Large;
    png_set_IHDR(png, info, image.Size, image.Size, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        const auto c = image.Palette[i];
        palette[i] = png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    std::vector<png_byte> row(image.Size / 2);
    for (int y = 0; y < image.Size; ++y) {
        for (int x = 0; x < image.Size; x += 2) row[x / 2] = png_byte(image.Index(x, y) << 4 | image.Index(x + 1, y));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
