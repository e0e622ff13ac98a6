#include "icon_file.h"

namespace {
void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
}  // namespace

std::vector<std::uint8_t> IconFile(const AppIcon& icon) {
    constexpr int kSize = AppIcon::kSize;
    constexpr unsigned kXorRow = kSize / 2, kAndRow = kSize / 8;  // bytes, both multiples of 4
    constexpr unsigned kHeader = 40, kPalette = 16 * 4;
    constexpr unsigned kImage = kHeader + kPalette + kSize * (kXorRow + kAndRow);
    constexpr unsigned kDirectory = 6 + 16;

    std::vector<std::uint8_t> out;
    out.reserve(kDirectory + kImage);
    Put16(out, 0);  // reserved
    Put16(out, 1);  // an icon
    Put16(out, 1);  // one image
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(16);  // colours
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, 4);  // bits per pixel
    Put32(out, kImage);
    Put32(out, kDirectory);

    Put32(out, kHeader);
    Put32(out, kSize);
    Put32(out, 2 * kSize);  // the colour bitmap and the mask, stacked
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);  // uncompressed
    Put32(out, kSize * (kXorRow + kAndRow));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (std::uint32_t rgb : icon.palette) Put32(out, rgb & 0xFFFFFF);  // B, G, R, 0 in memory

    for (int y = kSize - 1; y >= 0; --y)  // bottom row first
        for (int x = 0; x < kSize; x += 2)
            out.push_back(static_cast<std::uint8_t>(IconIndex(icon, x, y) << 4 | IconIndex(icon, x + 1, y)));
    out.insert(out.end(), kSize * kAndRow, 0);
    return out;
}
