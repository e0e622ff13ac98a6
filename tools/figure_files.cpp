/*
 * Joins a plot and its surrounding figure through cairo in two ways. For a raster, the figure is
 * drawn on an image surface and copied into a packed vector, then the plot's own pixels overwrite
 * their area, so cairo never touches them. For PDF, the figure is drawn first and the plot's
 * layers are filled as rectangles on top of it.
 */
#include "figure_files.h"

#include <cairo-pdf.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

using Surface = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;
using Context = std::unique_ptr<cairo_t, void (*)(cairo_t*)>;

void FillLayers(cairo_t* cr, const sivia::Picture& plot) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (const sivia::Picture::Layer& layer : plot.layers()) {
        const std::uint32_t p = layer.colour;
        cairo_set_source_rgb(cr, (p >> 16 & 255) / 255.0, (p >> 8 & 255) / 255.0, (p & 255) / 255.0);
        for (const sivia::Picture::Area& a : layer.areas) cairo_rectangle(cr, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0);
        // Filling also clears the path, so the next layer starts empty and its colour cannot reach
        // these areas.
        cairo_fill(cr);
    }
}

}  // namespace

std::vector<std::uint32_t> RasterFigure(const Figure& figure, const FigureLayout& layout,
                                        const sivia::Picture& plot) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height),
                    cairo_surface_destroy);
    // cairo reports failure through a surface in an error state, not a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
    {
        Context cr(cairo_create(surface.get()), cairo_destroy);
        DrawFigure(cr.get(), figure, layout);
        // Errors stick to the context, so one check covers the whole drawing.
        if (cairo_status(cr.get()) == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    }
    cairo_surface_flush(surface.get());
    // RGB24 keeps each pixel as a native 32-bit 0x??RRGGBB: the plot's rows go in as they are.
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(layout.width) * layout.height);
    for (int y = 0; y < layout.height; ++y) {
        std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * layout.width;
        // The stride may exceed four bytes per pixel times the width, so rows are copied singly to
        // drop the padding.
        std::memcpy(row, data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(layout.width) * 4);
        // The top byte of an RGB24 pixel is undefined.
        for (int x = 0; x < layout.width; ++x) row[x] &= 0xFFFFFF;
    }
    const int w = figure.plotWidth;
    for (int y = 0; y < figure.plotHeight; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(layout.plotTop + y) * layout.width + layout.plotLeft,
                    plot.pixels() + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w) * 4);
    return pixels;
}

// figure and layout go together: both given or both null.
bool WritePdf(std::FILE* f, const sivia::Picture& plot, int width, int height, const Figure* figure,
              const FigureLayout* layout) {
    const int w = layout ? layout->width : width, h = layout ? layout->height : height;
    Surface surface(cairo_pdf_surface_create_for_stream(WriteToStream, f, w, h), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "sivia-render " SIVIA_VERSION_STRING);
    Context cr(cairo_create(surface.get()), cairo_destroy);
    if (figure) {
        DrawFigure(cr.get(), *figure, *layout);
        // The plot's (0, 0) now lands at the frame's corner.
        cairo_translate(cr.get(), layout->plotLeft, layout->plotTop);
    }
    FillLayers(cr.get(), plot);
    cairo_show_page(cr.get());
    const bool drawn = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    cr.reset();
    // Finishing writes the rest of the document, so write errors are complete only after it.
    cairo_surface_finish(surface.get());
    return drawn && cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS && !std::ferror(f);
}
