/*
 * Turns SVG markup into an engine image in one pass: librsvg parses it, cairo draws it into a
 * surface of its own, and the pixels are then converted into the image. The output size is settled
 * and checked before anything is allocated. Each failure path releases what exists so far, fills
 * the optional error text and returns nothing; success leaves the error text as it was.
 */
#include "engine/scene/ui/svg_rasterizer.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::ui {

namespace {

void set_svg_error(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::optional<Image> SvgRasterizer::rasterize(std::string_view markup, float scale, std::string* error) {
    if (markup.empty()) {
        set_svg_error(error, "no markup");
        return std::nullopt;
    }
    // The negated test also catches NaN, which fails every comparison; infinity passes it and
    // needs the second test.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        set_svg_error(error, "bad scale");
        return std::nullopt;
    }
    // Shared by the parse and the draw call. GLib wants it null on entry, which holds at the
    // second use because a failed parse has returned by then.
    GError* gerr = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(markup.data()), markup.size(), &gerr);
    if (handle == nullptr) {
        set_svg_error(error, gerr != nullptr ? gerr->message : "the markup does not parse");
        if (gerr != nullptr) g_error_free(gerr);
        return std::nullopt;
    }
    double w = 0.0;
    double h = 0.0;
    // Fails when width and height do not convert to pixels, as with percentages; the view box then
    // gives the size.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
        gboolean has_w = FALSE;
        gboolean has_h = FALSE;
        gboolean has_box = FALSE;
        RsvgLength lw;
        RsvgLength lh;
        RsvgRectangle box;
        rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &lw, &has_h, &lh, &has_box, &box);
        if (has_box) {
            w = box.width;
            h = box.height;
        }
    }
    // The small subtraction keeps float noise from adding a pixel: 10 at scale 1.1f is 11.0000002,
    // which would otherwise round up to 12.
    const double pw = std::ceil(w * static_cast<double>(scale) - 1e-6);
    const double ph = std::ceil(h * static_cast<double>(scale) - 1e-6);
    // Must come before the casts to int, which are undefined for NaN or out-of-range values.
    if (!(pw >= 1.0) || !(ph >= 1.0) || pw > MAX_SIDE || ph > MAX_SIDE) {
        g_object_unref(handle);
        set_svg_error(error, "the markup has no usable size");
        return std::nullopt;
    }
    const int iw = static_cast<int>(pw);
    const int ih = static_cast<int>(ph);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
    // Cairo reports failure through the status and never returns a null surface.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        g_object_unref(handle);
        set_svg_error(error, "no drawing surface");
        return std::nullopt;
    }
    cairo_t* cr = cairo_create(surface);
    // The unrounded size: 10.5 units at scale 1 fill 10.5 of 11 pixel columns.
    RsvgRectangle viewport{0.0, 0.0, w * static_cast<double>(scale), h * static_cast<double>(scale)};
    const gboolean ok = rsvg_handle_render_document(handle, cr, &viewport, &gerr);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!ok) {
        set_svg_error(error, gerr != nullptr ? gerr->message : "the markup does not draw");
        if (gerr != nullptr) g_error_free(gerr);
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    // Cairo requires a flush before its pixels are read directly.
    cairo_surface_flush(surface);

    // Cairo keeps premultiplied 32-bit ARGB words; the image wants straight RGBA bytes.
    Image img(iw, ih);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < ih; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < iw; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            std::uint32_t r = (p >> 16) & 0xffu;
            std::uint32_t g = (p >> 8) & 0xffu;
            std::uint32_t b = p & 0xffu;
            // Alpha 0 would divide by zero, and 255 needs no change. Otherwise the colour is
            // divided by alpha with rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
            if (a > 0 && a < 255) {
                r = std::min<std::uint32_t>(255u, (r * 255u + a / 2u) / a);
                g = std::min<std::uint32_t>(255u, (g * 255u + a / 2u) / a);
                b = std::min<std::uint32_t>(255u, (b * 255u + a / 2u) / a);
            }
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(iw) +
                                    static_cast<std::size_t>(x)) * 4u;
            img.pixels[at] = static_cast<std::uint8_t>(r);
            img.pixels[at + 1] = static_cast<std::uint8_t>(g);
            img.pixels[at + 2] = static_cast<std::uint8_t>(b);
            img.pixels[at + 3] = static_cast<std::uint8_t>(a);
        }
    }
    // The row pointers above point into the surface, so it goes only after the copy.
    cairo_surface_destroy(surface);
    return img;
}

}  // namespace engine::ui
