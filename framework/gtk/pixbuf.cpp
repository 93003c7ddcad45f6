// Converting and compositing icon images.
#include "framework/gtk/pixbuf.hpp"

#include <algorithm>

namespace talvor::fw::gtk {

// Wraps RGBA pixels in GdkPixbufs and composites a badge onto a base icon. An image that isn't
// valid gives a null pixbuf, which icon_with_badge passes on for the base and treats as no badge
// for the overlay.
GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image) {
    if (!image.valid())
        return nullptr;
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4)));
    // g_bytes_new copied the pixels and the pixbuf holds its own reference, so it doesn't depend
    // on the image's lifetime.
    g_bytes_unref(bytes);
    return pixbuf;
}

GObjectPtr<GdkPixbuf> icon_with_badge(const RgbaImage& base,
                                      const std::optional<RgbaImage>& badge) {
    auto plain = pixbuf_of(base);
    if (!plain || !badge)
        return plain;
    auto overlay = pixbuf_of(*badge);
    if (!overlay)
        return plain;
    GObjectPtr<GdkPixbuf> out(gdk_pixbuf_copy(plain.get()));
    const int width = gdk_pixbuf_get_width(out.get());
    const int height = gdk_pixbuf_get_height(out.get());
    // A 48x32 base gives side 16, placed at (32, 16); the minimum of 1 keeps a one-pixel base from
    // yielding an empty badge.
    const int side = std::max(1, std::min(width, height) / 2);
    const double scale_x = static_cast<double>(side) / gdk_pixbuf_get_width(overlay.get());
    const double scale_y = static_cast<double>(side) / gdk_pixbuf_get_height(overlay.get());
    gdk_pixbuf_composite(overlay.get(), out.get(), width - side, height - side, side, side,
                         width - side, height - side, scale_x, scale_y, GDK_INTERP_BILINEAR, 255);
    return out;
}

}  // namespace talvor::fw::gtk
