/*
 * Builds a whole PNG in memory from packed 0x00RRGGBB pixels. The rows become scanlines, the
 * scanlines are wrapped in a zlib stream, and the signature and three chunks are appended to one
 * byte vector. Two checksums guard the result: Adler-32 over the scanlines, inside the zlib
 * stream, and CRC-32 over each chunk. Put32 writes the numbers high byte first, as PNG and zlib
 * want; only the lengths of the deflate block go low byte first.
 */
#include "favicon_png.h"

#include <array>
#include <string_view>

namespace {
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    // Built once, on the first call: entry i is the remainder of byte i, so the loop below takes a
    // byte per step instead of a bit.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        // Reducing at each step keeps both sums below 65521, so each fits its 16-bit half of the
        // result.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void Chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum starts after the length just written: it covers the type and the data only.
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}
}  // namespace

std::vector<std::uint8_t> FaviconPng(const std::vector<std::uint32_t>& pixels, int side) {
    std::vector<std::uint8_t> raw;  // each row: filter type 0, then R, G, B per pixel
    for (int y = 0; y < side; ++y) {
        raw.push_back(0);
        for (int x = 0; x < side; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * side + x];
            raw.insert(raw.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p)});
        }
    }

    // A zlib stream of one stored deflate block: at most 128 * (1 + 3 * 128) bytes fit.
    const auto len = static_cast<std::uint16_t>(raw.size());
    // Two bytes of zlib header, then 1 for a final stored block, its length and the length's
    // complement. A side of 32 gives 32 * 97 = 3104 = 0x0C20 bytes, written 20 0C DF F3.
    std::vector<std::uint8_t> zlib = {0x78, 0x01, 0x01, static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                                      static_cast<std::uint8_t>(~len), static_cast<std::uint8_t>(~len >> 8)};
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    Put32(zlib, Adler32(raw));

    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(side));
    Put32(header, static_cast<std::uint32_t>(side));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", zlib);
    Chunk(png, "IEND", {});
    return png;
}
