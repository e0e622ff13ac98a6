#pragma once
// The renderer's pictures through cairo: a raster figure around the paving's own pixels,
// and PDF, with or without the figure.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "figure.h"

// The figure's pixels, 0x00RRGGBB rows top to bottom, with the plot's area exactly the
// pixels of `plot` (a PNG picture). Throws std::bad_alloc where cairo has no memory for it.
std::vector<std::uint32_t> RasterFigure(const Figure& figure, const FigureLayout& layout,
                                        const sivia::Picture& plot);

// The picture as PDF, one pixel one point: the plot's layers as filled rectangles in
// paint order, as the SVG has them, framed by the figure where one is given. False
// if writing failed.
bool WritePdf(std::FILE* f, const sivia::Picture& plot, int width, int height, const Figure* figure,
              const FigureLayout* layout);
