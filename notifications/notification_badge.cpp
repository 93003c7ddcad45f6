// Drawing the unread badge with Cairo and Pango, and handing it to the tray and the window.
#include "notifications/notification_badge.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "notifications/codes.hpp"

namespace talvor::notifications {
namespace {

constexpr int supersampling = 4;
constexpr double disc_red = 225, disc_green = 48, disc_blue = 62;
// Semibold, not italic; fontconfig falls back to the desktop's sans-serif face.
constexpr const char* badge_font_families = "Segoe UI,sans-serif";

std::unexpected<std::string> badge_failed() {
    return std::unexpected(std::string(codes::notification_failed));
}

// Everything Cairo and Pango hand out for one rendering, released on every way out.
struct TextCanvas {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_font_options_t* options = nullptr;
    PangoLayout* layout = nullptr;
    PangoFontDescription* font = nullptr;

    TextCanvas() = default;
    TextCanvas(const TextCanvas&) = delete;
    TextCanvas& operator=(const TextCanvas&) = delete;
    ~TextCanvas() {
        if (font)
            pango_font_description_free(font);
        if (layout)
            g_object_unref(layout);
        if (options)
            cairo_font_options_destroy(options);
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }
};

// The text rendered white on a transparent square of side S = 4m, reduced to an m by m map of
// coverage (0 to 255) by averaging each 4 by 4 block.
std::optional<std::vector<std::uint8_t>> text_coverage(const std::string& text, int m) {
    const int side = supersampling * m;
    const float k = text.size() <= 2 ? 0.7f : 0.53f;
    const int font_height = static_cast<int>(static_cast<float>(side) * k);

    TextCanvas canvas;
    canvas.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
    if (cairo_surface_status(canvas.surface) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    canvas.cr = cairo_create(canvas.surface);
    if (cairo_status(canvas.cr) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    canvas.options = cairo_font_options_create();
    if (cairo_font_options_status(canvas.options) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    cairo_font_options_set_antialias(canvas.options, CAIRO_ANTIALIAS_GRAY);
    canvas.layout = pango_cairo_create_layout(canvas.cr);
    if (!canvas.layout)
        return std::nullopt;
    pango_cairo_context_set_font_options(pango_layout_get_context(canvas.layout), canvas.options);
    pango_layout_context_changed(canvas.layout);
    canvas.font = pango_font_description_from_string(badge_font_families);
    if (!canvas.font)
        return std::nullopt;
    pango_font_description_set_weight(canvas.font, PANGO_WEIGHT_SEMIBOLD);
    pango_font_description_set_style(canvas.font, PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(canvas.font, font_height * PANGO_SCALE);
    pango_layout_set_font_description(canvas.layout, canvas.font);
    pango_layout_set_text(canvas.layout, text.data(), static_cast<int>(text.size()));

    // One line centred both ways on its logical box.
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(canvas.layout, nullptr, &logical);
    cairo_set_operator(canvas.cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(canvas.cr, 1, 1, 1, 1);
    cairo_move_to(canvas.cr, (side - logical.width) / 2.0 - logical.x,
                  (side - logical.height) / 2.0 - logical.y);
    pango_cairo_show_layout(canvas.cr, canvas.layout);
    if (cairo_status(canvas.cr) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    cairo_surface_flush(canvas.surface);

    const unsigned char* pixels = cairo_image_surface_get_data(canvas.surface);
    const int stride = cairo_image_surface_get_stride(canvas.surface);
    if (!pixels)
        return std::nullopt;
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(m) * m);
    for (int y = 0; y < m; ++y) {
        for (int x = 0; x < m; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < supersampling; ++dy) {
                const unsigned char* row = pixels + (supersampling * y + dy) * stride;
                for (int dx = 0; dx < supersampling; ++dx)
                    sum += row[supersampling * x + dx];
            }
            coverage[static_cast<std::size_t>(y) * m + x] = static_cast<std::uint8_t>(sum >> 4);
        }
    }
    return coverage;
}

std::uint8_t to_byte(double value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

}  // namespace

BadgeGeometry badge_geometry(BadgeStyle style) {
    return style == BadgeStyle::tray ? BadgeGeometry{24, 8, 9} : BadgeGeometry{32, 0, 99};
}

std::string badge_text(std::uint64_t count, BadgeStyle style) {
    const auto cap = badge_geometry(style).cap;
    if (count > cap)
        return std::to_string(cap) + "+";
    return std::to_string(count);
}

std::string badge_tooltip(std::uint64_t count) {
    if (count == 0)
        return "Talvor";
    return "Talvor \u00b7 " + std::to_string(count) + " unread notifications";
}

fw::RgbaImage resample_icon(const fw::RgbaImage& icon) {
    fw::RgbaImage out;
    out.width = out.height = badge_image_side;
    out.rgba.resize(static_cast<std::size_t>(badge_image_side) * badge_image_side * 4);
    const std::uint64_t w = icon.width, h = icon.height;
    for (std::uint64_t y = 0; y < badge_image_side; ++y) {
        for (std::uint64_t x = 0; x < badge_image_side; ++x) {
            const std::uint64_t source = w * (y * h / badge_image_side) + x * w / badge_image_side;
            std::copy_n(
                icon.rgba.begin() + static_cast<std::ptrdiff_t>(source * 4), 4,
                out.rgba.begin() + static_cast<std::ptrdiff_t>((y * badge_image_side + x) * 4));
        }
    }
    return out;
}

std::expected<void, std::string> draw_badge(fw::RgbaImage& image, std::uint64_t count,
                                            BadgeStyle style) {
    if (image.width != badge_image_side || image.height != badge_image_side || !image.valid()) {
        return badge_failed();
    }
    const auto [m, c0, cap] = badge_geometry(style);
    (void)cap;
    auto coverage = text_coverage(badge_text(count, style), m);
    if (!coverage)
        return badge_failed();

    const double r = m / 2.0;
    for (int y = 0; y < m; ++y) {
        for (int x = c0; x < c0 + m; ++x) {
            const double dx = x + 0.5 - c0 - r;
            const double dy = y + 0.5 - r;
            const double a = std::clamp(0.5 + r - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            if (a == 0.0)
                continue;
            const double t = (*coverage)[static_cast<std::size_t>(y) * m + (x - c0)] / 255.0;
            const double fill[3] = {(1 - t) * disc_red + t * 255, (1 - t) * disc_green + t * 255,
                                    (1 - t) * disc_blue + t * 255};
            std::uint8_t* pixel =
                &image.rgba[(static_cast<std::size_t>(y) * badge_image_side + x) * 4];
            for (int c = 0; c < 3; ++c)
                pixel[c] = to_byte(pixel[c] * (1 - a) + fill[c] * a);
            pixel[3] = to_byte(pixel[3] * (1 - a) + 255 * a);
        }
    }
    return {};
}

std::expected<void, std::string> refresh_badge(NotificationHost& host, std::uint64_t count) {
    // An icon whose pixels do not match its size cannot be resampled; treat it like no icon.
    const auto icon = host.default_window_icon();
    if (!icon || !icon->valid())
        return badge_failed();

    if (host.has_tray(tray_id)) {
        fw::RgbaImage tray_image;
        if (count > 0) {
            tray_image = resample_icon(*icon);
            if (auto drawn = draw_badge(tray_image, count, BadgeStyle::tray); !drawn)
                return drawn;
        } else {
            tray_image = *icon;
        }
        if (!host.set_tray_icon(tray_id, tray_image))
            return badge_failed();
        if (!host.set_tray_tooltip(tray_id, badge_tooltip(count)))
            return badge_failed();
        // Most indicator hosts draw neither tooltips nor icon badges legibly; those that draw a
        // label show the count there. A host without labels ignores it.
        (void)host.set_tray_label(tray_id, count > 0 ? badge_text(count, BadgeStyle::overlay) : "");
    }

    if (host.has_window(main_window_label)) {
        std::optional<BadgeOverlay> overlay;
        if (count > 0) {
            overlay.emplace();
            overlay->image.width = overlay->image.height = badge_image_side;
            overlay->image.rgba.assign(
                static_cast<std::size_t>(badge_image_side) * badge_image_side * 4, 0);
            overlay->count = count;
            if (auto drawn = draw_badge(overlay->image, count, BadgeStyle::overlay); !drawn) {
                return drawn;
            }
        }
        if (!host.set_overlay(main_window_label, overlay))
            return badge_failed();
    }
    return {};
}

}  // namespace talvor::notifications
