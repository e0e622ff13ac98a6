/*
 * Builds an icon file in memory as little-endian bytes: a 6-byte header, a 16-byte entry for each
 * picture, then the pictures in the same order. The entries' sizes and offsets are computed before
 * any picture is written, so ImageBytes must equal exactly what PutImage appends.
 */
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

constexpr unsigned kHeader = 40, kPalette = 16 * 4;

// Rows are padded to 4 bytes: the colour rows at 4 bits a pixel, the mask at 1.
unsigned XorRow(int size) { return (size / 2 + 3) / 4 * 4; }
unsigned AndRow(int size) { return (size / 8 + 3) / 4 * 4; }
// At size 16 a colour row is 8 bytes and a mask row 2, padded to 4, which gives 40 + 64 + 16 * 12
// = 296 bytes.
unsigned ImageBytes(int size) { return kHeader + kPalette + size * (XorRow(size) + AndRow(size)); }

void PutImage(std::vector<std::uint8_t>& out, const TIconImage& image) {
    const int size = image.Size;
    Put32(out, kHeader);
    Put32(out, size);
    Put32(out, 2 * size);  // the colour bitmap and the mask, stacked
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0);  // uncompressed
    Put32(out, size * (XorRow(size) + AndRow(size)));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (int i = 0; i < 16; ++i) Put32(out, image.Palette[i] & 0xFFFFFF);  // B, G, R, 0 in memory

    for (int y = size - 1; y >= 0; --y) {  // bottom row first
        // Two pixels share a byte, the left one in the high half, so Size must be even.
        for (int x = 0; x < size; x += 2)
            out.push_back(static_cast<std::uint8_t>(image.Index(x, y) << 4 | image.Index(x + 1, y)));
        out.insert(out.end(), XorRow(size) - size / 2, 0);
    }
    out.insert(out.end(), size * AndRow(size), 0);
}
}  // namespace

std::vector<std::uint8_t> IconFile(std::initializer_list<const TIconImage*> images) {
    const unsigned count = static_cast<unsigned>(images.size());
    std::vector<std::uint8_t> out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // an icon
    Put16(out, count);
    // Picture data starts after the entries: at 6 + 32 = 38 for two pictures, the second following
    // at 334 if the first has size 16.
    unsigned offset = 6 + 16 * count;
    for (const TIconImage* image : images) {
        out.push_back(static_cast<std::uint8_t>(image->Size));
        out.push_back(static_cast<std::uint8_t>(image->Size));
        out.push_back(16);  // colours
        out.push_back(0);
        Put16(out, 1);  // planes
        Put16(out, 4);  // bits per pixel
        Put32(out, ImageBytes(image->Size));
        Put32(out, offset);
        offset += ImageBytes(image->Size);
    }
    for (const TIconImage* image : images) PutImage(out, *image);
    return out;
}
