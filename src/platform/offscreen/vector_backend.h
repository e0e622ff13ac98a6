#pragma once
// A client area that keeps what is drawn on it, to be written as SVG: each rectangle as
// the pixels the rasteriser would write (RectanglePixelsOf), in paint order, so that the
// SVG rendered at 1:1 gives the raster's pixels exactly.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/forms.h"
#include "platform/raster.h"

class VectorBackend : public TFormBackend {
public:
    // A width x height client area showing the form's background.
    VectorBackend(int width, int height);

    TClientSize ClientSize() const override { return {width_, height_}; }
    void Rectangle(int X1, int Y1, int X2, int Y2, const TBrush& brush, const TPen& pen) override;

    // The picture as one SVG document; false if writing failed.
    bool WriteSvg(std::FILE* f) const;
    // What goes inside the document: the style sheet and the paths, in the client
    // area's pixel coordinates, for a document that places them itself.
    void WriteSvgContent(std::FILE* f) const;

    // Areas of one colour painted together: one path of the SVG.
    struct Layer {
        std::uint32_t pixel;  // 0x00RRGGBB
        std::vector<PixelRect> areas;
    };
    // In paint order: painting each layer's areas in turn gives the client area.
    const std::vector<Layer>& Layers() const { return layers_; }

private:
    void Paint(std::uint32_t pixel, const PixelRect& area);

    int width_, height_;
    std::vector<Layer> layers_;  // in paint order
};
