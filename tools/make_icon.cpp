// make-icon: writes the application icon from kAppIcon, for the Windows build and its
// tests. Built for and run on the build machine.
//   make-icon FILE.ico            the icon file the resource script embeds: the
//                                 16 x 16 picture, then the 32 x 32 one
//   make-icon --rgb FILE          the 32 x 32 picture as raw 8-bit RGB, rows top to bottom
//   make-icon --rgb-small FILE    the 16 x 16 picture, the same way
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/icon.h"
#include "icon_file.h"

namespace {
std::vector<std::uint8_t> Rgb(const TIconImage& image) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < image.Size; ++y)
        for (int x = 0; x < image.Size; ++x) {
            const std::uint32_t rgb = image.Rgb(x, y);
            out.insert(out.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                   static_cast<std::uint8_t>(rgb)});
        }
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    const bool rgb = argc == 3 && std::strcmp(argv[1], "--rgb") == 0;
    const bool rgbSmall = argc == 3 && std::strcmp(argv[1], "--rgb-small") == 0;
    if ((argc != 2 || argv[1][0] == '-') && !rgb && !rgbSmall) {
        std::fputs("usage: make-icon FILE.ico | make-icon --rgb FILE | make-icon --rgb-small FILE\n", stderr);
        return 2;
    }
    const char* path = argv[argc - 1];
    const std::vector<std::uint8_t> bytes = rgb        ? Rgb(kAppIcon.Large)
                                            : rgbSmall ? Rgb(kAppIcon.Small)
                                                       : IconFile({&kAppIcon.Small, &kAppIcon.Large});
    std::FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}
