#pragma once
// A small square picture as a PNG file, for the page's favicon: 8-bit RGB, stored
// without compression, which a favicon's few pixels can afford. Built for the build
// machine.
#include <cstdint>
#include <vector>

// side x side pixels, 0x00RRGGBB, rows top to bottom. side is 1 to 128.
std::vector<std::uint8_t> FaviconPng(const std::vector<std::uint32_t>& pixels, int side);
