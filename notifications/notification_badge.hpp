// The unread badge: a red disc with the count drawn over the tray icon's top-right corner and as
// the taskbar overlay, and the tray tooltip that states the count.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "framework/image.hpp"
#include "notifications/host.hpp"

namespace talvor::notifications {

inline constexpr std::uint32_t badge_image_side = 32;

enum class BadgeStyle { tray, overlay };

// The disc's square inside the 32 by 32 image, and the count above which the text is capped.
struct BadgeGeometry {
    int size;          // m: side of the disc's square, in pixels
    int first_column;  // c0: the square's first column (it always starts at row 0)
    std::uint64_t cap;
};

BadgeGeometry badge_geometry(BadgeStyle style);

// "n", or "9+" (tray) / "99+" (overlay) above the cap.
std::string badge_text(std::uint64_t count, BadgeStyle style);

// "Talvor · {count} unread notifications", or "Talvor" for 0.
std::string badge_tooltip(std::uint64_t count);

// The icon stretched or reduced to 32 by 32 by picking the nearest pixels.
fw::RgbaImage resample_icon(const fw::RgbaImage& icon);

// Draws the disc with the count onto a 32 by 32 image. "NOTIFICATION_FAILED" leaves the image as
// it was.
std::expected<void, std::string> draw_badge(fw::RgbaImage& image, std::uint64_t count,
                                            BadgeStyle style);

// Redraws the tray icon, its tooltip and the window's taskbar badge for the count; 0 puts the
// plain icon back and removes the badge. A missing tray icon or window is skipped.
std::expected<void, std::string> refresh_badge(NotificationHost& host, std::uint64_t count);

}  // namespace talvor::notifications
