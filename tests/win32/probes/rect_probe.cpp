// rect-probe: pictures drawn by this build's form backend, as raw pixels, so that the
// Windows build (GDI) and the Linux build (the shared rasteriser) can be compared
// byte for byte: a table of single rectangles on a small client area, then one click's
// paving at several client sizes.
//   rect-probe FILE   writes every picture to FILE, 0x00RRGGBB little-endian, rows top
//                     to bottom; prints one line per picture: "name width height"
//   rect-probe --time WxH N   paves a WxH client N times and prints the median time
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/main_form.h"

#ifdef _WIN32
#include "gdi_bitmap.h"
using Backend = GdiBitmapBackend;
std::vector<std::uint32_t> PixelsOf(const GdiBitmapBackend& b) { return b.Pixels(); }
#else
#include "platform/offscreen/offscreen.h"
using Backend = OffscreenBackend;
std::vector<std::uint32_t> PixelsOf(const OffscreenBackend& b) { return b.Pixels(); }
#endif

namespace {

struct RectCase {
    const char* name;
    int X1, Y1, X2, Y2;
    TColor brush, pen;
};

constexpr int kW = 16, kH = 12;  // the client area of the rectangle cases
constexpr RectCase kRects[] = {
    {"corners_in_order", 2, 3, 9, 8, clRed, clPurple},
    {"corners_reversed", 9, 8, 2, 3, clRed, clPurple},
    {"y_reversed_as_the_paver_gives", 2, 8, 9, 3, clBlue, clOlive},
    {"x_reversed", 9, 3, 2, 8, clBlue, clOlive},
    {"one_column", 4, 2, 5, 9, clRed, clPurple},
    {"one_row", 2, 5, 9, 6, clRed, clPurple},
    {"one_pixel", 5, 5, 6, 6, clRed, clPurple},
    {"two_by_two", 5, 5, 7, 7, clRed, clPurple},
    {"three_by_three", 5, 5, 8, 8, clRed, clPurple},
    {"zero_width", 5, 2, 5, 9, clRed, clPurple},
    {"zero_height", 2, 4, 9, 4, clRed, clPurple},
    {"clipped_top_left", -3, -2, 5, 4, clRed, clPurple},
    {"clipped_bottom_right", 10, 7, 20, 15, clRed, clPurple},
    {"pen_on_the_last_column_and_row", 10, 7, 16, 12, clRed, clPurple},
    {"ring_outside_the_client", -5, -5, 25, 20, clRed, clPurple},
    {"clearing_rectangle", 0, kH, kW + 1, -1, clWhite, clWhite},
    {"left_of_the_client", -10, 2, 0, 9, clRed, clPurple},
    {"right_of_the_client", kW, 2, kW + 5, 9, clRed, clPurple},
    {"one_column_left_of_the_client", -1, 2, 0, 9, clRed, clPurple},
    {"far_corners", -100000, 3, 100000, 8, clYellow, clYellow},
    {"far_corners_vertical", 3, 100000, 8, -100000, clYellow, clBlue},
    {"int_extremes", -2147483647 - 1, 3, 2147483647, 8, clRed, clPurple},  // where DrawBox saturates
    {"int_extremes_vertical", 3, 2147483647, 8, -2147483647 - 1, clRed, clPurple},
    {"colour_top_byte_ignored", 2, 3, 9, 8, 0x02000000u | clRed, 0x01000000u | clPurple},
};

constexpr struct {
    int width, height;
} kPavings[] = {{1, 1},     {2, 3},     {7, 5},     {33, 17},   {100, 75},  {255, 129},
                {427, 360}, {640, 480}, {1000, 700}, {1024, 768}, {1366, 705}, {1920, 1061}};

void Write(std::FILE* out, const std::string& name, int width, int height, const std::vector<std::uint32_t>& pixels) {
    for (std::uint32_t p : pixels) {
        const unsigned char bytes[4] = {static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 8),
                                        static_cast<unsigned char>(p >> 16), 0};
        if (std::fwrite(bytes, 1, 4, out) != 4) throw Exception("writing the pictures failed");
    }
    std::printf("%s %d %d\n", name.c_str(), width, height);
}

int Time(const char* size, const char* count) {
    int width = 0, height = 0;
    const int n = std::atoi(count);
    if (std::sscanf(size, "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || n < 1) return 2;
    Backend backend(width, height);
    TForm1 form(backend);
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        const auto start = std::chrono::steady_clock::now();
        form.Click();
        PixelsOf(backend);  // GDI may batch: the picture is complete once read back
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("paving %dx%d: median %.2f ms, min %.2f, max %.2f over %d\n", width, height, ms[ms.size() / 2],
                ms.front(), ms.back(), n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--time") {
        try {
            const int status = Time(argv[2], argv[3]);
            if (status == 2) std::fputs("usage: rect-probe --time WxH N\n", stderr);
            return status;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "rect-probe: %s\n", e.what());
            return 1;
        }
    }
    if (argc != 2) {
        std::fputs("usage: rect-probe FILE | rect-probe --time WxH N\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    try {
        for (const RectCase& c : kRects) {
            Backend backend(kW, kH);
            TBrush brush;
            brush.Color = c.brush;
            TPen pen;
            pen.Color = c.pen;
            backend.Rectangle(c.X1, c.Y1, c.X2, c.Y2, brush, pen);
            Write(out, c.name, kW, kH, PixelsOf(backend));
        }
        for (const auto& size : kPavings) {
            Backend backend(size.width, size.height);
            TForm1 form(backend);
            form.Click();
            Write(out, "paving_" + std::to_string(size.width) + "x" + std::to_string(size.height), size.width,
                  size.height, PixelsOf(backend));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rect-probe: %s\n", e.what());
        std::fclose(out);
        return 1;
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
