// RGBA images of the framework as GdkPixbufs, for window and tray icons.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>

#include "framework/gtk/glib_util.hpp"
#include "framework/image.hpp"

namespace talvor::fw::gtk {

// nullptr for an invalid image.
GObjectPtr<GdkPixbuf> pixbuf_of(const RgbaImage& image);

// The base icon with the badge drawn over its bottom-right quarter; the base alone when there is
// no badge. Linux desktops have no taskbar overlay, so the window icon carries it.
GObjectPtr<GdkPixbuf> icon_with_badge(const RgbaImage& base, const std::optional<RgbaImage>& badge);

}  // namespace talvor::fw::gtk
