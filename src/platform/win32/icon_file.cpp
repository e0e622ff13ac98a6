/*
 * Builds the icon file in memory, front to back: directory, bitmap header, palette, colour rows,
 * mask. The sizes are computed first, because the directory states them ahead of the data.
 */
#include "icon_file.h"

namespace {
// Low byte first, as the format wants; Put32 builds on it, so 0x11223344 goes out as 44 33 22 11.
void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
}  // namespace

std::vector<std::uint8_t> IconFile(const TIconImage& image) {
    const int kSize = image.Size;
    // Rounded up: size 48 needs 24 and 6 bytes a row, which become 24 and 8, so kImage is 40 + 64
    // + 48 * 32 = 1640.
    const unsigned kXorRow = (kSize / 2 + 3) / 4 * 4, kAndRow = (kSize / 8 + 3) / 4 * 4;  // rows of 4-byte units
    constexpr unsigned kHeader = 40, kPalette = 16 * 4;
    const unsigned kImage = kHeader + kPalette + kSize * (kXorRow + kAndRow);
    constexpr unsigned kDirectory = 6 + 16;

    std::vector<std::uint8_t> out;
    out.reserve(kDirectory + kImage);
    Put16(out, 0);  // reserved
    Put16(out, 1);  // an icon
    Put16(out, 1);  // one image
    // One byte per side: 256 is stored as 0, which the format reads as 256.
    out.push_back(static_cast<std::uint8_t>(kSize));
    out.push_back(static_cast<std::uint8_t>(kSize));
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
    for (int i = 0; i < 16; ++i) Put32(out, image.Palette[i] & 0xFFFFFF);  // B, G, R, 0 in memory

    for (int y = kSize - 1; y >= 0; --y) {  // bottom row first
        // Two pixels a byte, the left one in the high half: indices 3 and 10 give 0x3A. The size
        // must be even, or x + 1 would leave the row.
        for (int x = 0; x < kSize; x += 2)
            out.push_back(static_cast<std::uint8_t>(image.Index(x, y) << 4 | image.Index(x + 1, y)));
        out.insert(out.end(), kXorRow - kSize / 2, 0);
    }
    out.insert(out.end(), kSize * kAndRow, 0);
    return out;
}
