// The unread badge: texts, the tooltip, resampling, the drawn disc's geometry and colours, and
// what refresh_badge hands to the tray and the window.
#include <gtest/gtest.h>

#include <cmath>

#include "notifications/codes.hpp"
#include "notifications/notification_badge.hpp"
#include "notifications/tests/fixtures.hpp"

namespace talvor::notifications {
namespace {

using testing::FakeHost;

struct Pixel {
    int r, g, b, a;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel at(const fw::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = &image.rgba[(y * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Every pixel encodes its own position, so a resampled image shows where it came from.
fw::RgbaImage coordinate_image(std::uint32_t w, std::uint32_t h) {
    fw::RgbaImage image;
    image.width = w;
    image.height = h;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            image.rgba.insert(image.rgba.end(),
                              {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 200});
        }
    }
    return image;
}

fw::RgbaImage transparent() {
    fw::RgbaImage image;
    image.width = image.height = 32;
    image.rgba.assign(32 * 32 * 4, 0);
    return image;
}

double coverage_alpha(int x, int y, const BadgeGeometry& g) {
    const double r = g.size / 2.0;
    const double dx = x + 0.5 - g.first_column - r, dy = y + 0.5 - r;
    return std::clamp(0.5 + r - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
}

TEST(BadgeText, CapsPerStyleAndTooltipKeepsTheExactCount) {
    const std::vector<std::tuple<std::uint64_t, const char*, const char*>> cases{
        {1, "1", "1"},    {9, "9", "9"},      {10, "9+", "10"},
        {99, "9+", "99"}, {100, "9+", "99+"}, {150, "9+", "99+"}};
    for (const auto& [count, tray, overlay] : cases) {
        EXPECT_EQ(badge_text(count, BadgeStyle::tray), tray) << count;
        EXPECT_EQ(badge_text(count, BadgeStyle::overlay), overlay) << count;
    }
    EXPECT_EQ(badge_tooltip(0), "Talvor");
    EXPECT_EQ(badge_tooltip(1), "Talvor \xC2\xB7 1 unread notifications");
    EXPECT_EQ(badge_tooltip(150), "Talvor \xC2\xB7 150 unread notifications");
}

TEST(BadgeResample, PicksNearestPixels) {
    const auto reduced = resample_icon(coordinate_image(64, 64));
    EXPECT_EQ(reduced.width, 32u);
    EXPECT_EQ(at(reduced, 5, 9), (Pixel{10, 18, 7, 200}));
    EXPECT_EQ(at(reduced, 31, 31), (Pixel{62, 62, 7, 200}));

    const auto enlarged = resample_icon(coordinate_image(2, 2));
    EXPECT_EQ(at(enlarged, 15, 15), (Pixel{0, 0, 7, 200}));
    EXPECT_EQ(at(enlarged, 16, 31), (Pixel{1, 1, 7, 200}));

    const auto stretched = resample_icon(coordinate_image(64, 16));
    EXPECT_EQ(at(stretched, 31, 31), (Pixel{62, 15, 7, 200}));
    EXPECT_EQ(at(stretched, 3, 1), (Pixel{6, 0, 7, 200}));
}

class BadgeDrawing : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(BadgeDrawing, TrayDiscStaysInTheTopRightCorner) {
    const auto background = resample_icon(coordinate_image(40, 40));
    auto image = background;
    ASSERT_TRUE(draw_badge(image, GetParam(), BadgeStyle::tray).has_value());
    const auto g = badge_geometry(BadgeStyle::tray);
    int white = 0, white_left = 0;
    double sum_y = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Pixel before = at(background, x, y), after = at(image, x, y);
            const double a = (x >= 8 && y < 24) ? coverage_alpha(x, y, g) : 0.0;
            if (a == 0.0) {
                EXPECT_EQ(after, before) << x << "," << y;
                continue;
            }
            if (after.r == 255 && after.g > 200) {
                ++white;
                if (x < 20)
                    ++white_left;
                sum_y += y;
            }
        }
    }
    // The disc's rim at the top middle: no text there, so exactly the red blended in.
    const double a = coverage_alpha(19, 0, g);
    const Pixel rim = at(background, 19, 0);
    EXPECT_EQ(at(image, 19, 0), (Pixel{static_cast<int>(rim.r * (1 - a) + 225 * a),
                                       static_cast<int>(rim.g * (1 - a) + 48 * a),
                                       static_cast<int>(rim.b * (1 - a) + 62 * a),
                                       static_cast<int>(rim.a * (1 - a) + 255 * a)}));
    // Fully covered and away from the text: the pure disc colour.
    EXPECT_EQ(at(image, 20, 1), (Pixel{225, 48, 62, 255}));
    // The text is white, spans both halves of the disc and sits on its middle row (centre 20,
    // 12); how far each glyph reaches is the font's business.
    ASSERT_GT(white, 5);
    EXPECT_GT(white_left, 0);
    EXPECT_LT(white_left, white);
    EXPECT_NEAR(sum_y / white, 11.5, 2.5);
}

TEST_P(BadgeDrawing, OverlayOutsideTheDiscStaysTransparent) {
    auto image = transparent();
    ASSERT_TRUE(draw_badge(image, GetParam(), BadgeStyle::overlay).has_value());
    const auto g = badge_geometry(BadgeStyle::overlay);
    int white = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (coverage_alpha(x, y, g) == 0.0) {
                EXPECT_EQ(at(image, x, y), (Pixel{0, 0, 0, 0})) << x << "," << y;
            } else if (at(image, x, y).r == 255 && at(image, x, y).g > 200) {
                ++white;
            }
        }
    }
    EXPECT_GT(white, 5);
    // Antialiased rim: a = 16.5 - |(0.5, 15.5)| on an empty pixel.
    EXPECT_EQ(at(image, 15, 0), (Pixel{223, 47, 61, 252}));
    EXPECT_EQ(at(image, 16, 1), (Pixel{225, 48, 62, 255}));
}

INSTANTIATE_TEST_SUITE_P(Counts, BadgeDrawing, ::testing::Values(1, 9, 10, 99, 100));

TEST(BadgeDrawingText, SameTextSameImage) {
    const auto draw = [](std::uint64_t count, BadgeStyle style) {
        auto image = transparent();
        EXPECT_TRUE(draw_badge(image, count, style).has_value());
        return image;
    };
    EXPECT_EQ(draw(10, BadgeStyle::tray), draw(100, BadgeStyle::tray));  // both "9+"
    EXPECT_NE(draw(9, BadgeStyle::tray), draw(10, BadgeStyle::tray));
    EXPECT_EQ(draw(100, BadgeStyle::overlay), draw(5000, BadgeStyle::overlay));  // "99+"
    EXPECT_NE(draw(99, BadgeStyle::overlay), draw(100, BadgeStyle::overlay));
    EXPECT_NE(draw(10, BadgeStyle::overlay), draw(10, BadgeStyle::tray));
}

TEST(BadgeDrawingText, RefusesAnImageOfAnotherSize) {
    auto image = coordinate_image(16, 16);
    const auto before = image;
    EXPECT_EQ(draw_badge(image, 1, BadgeStyle::tray).error(), codes::notification_failed);
    EXPECT_EQ(image, before);
}

TEST(RefreshBadge, CountZeroRestoresThePlainIcon) {
    FakeHost host;
    ASSERT_TRUE(refresh_badge(host, 0).has_value());
    EXPECT_EQ(host.tray_icon, host.icon);  // at its own size
    EXPECT_EQ(host.tooltip, "Talvor");
    ASSERT_TRUE(host.overlay.has_value());
    EXPECT_FALSE(host.overlay->has_value());
}

TEST(RefreshBadge, CountDrawsTrayAndOverlay) {
    FakeHost host;
    ASSERT_TRUE(refresh_badge(host, 150).has_value());
    auto expected_tray = resample_icon(*host.icon);
    ASSERT_TRUE(draw_badge(expected_tray, 150, BadgeStyle::tray));
    EXPECT_EQ(host.tray_icon, expected_tray);
    EXPECT_EQ(host.tooltip, "Talvor \xC2\xB7 150 unread notifications");
    auto expected_overlay = transparent();
    ASSERT_TRUE(draw_badge(expected_overlay, 150, BadgeStyle::overlay));
    ASSERT_TRUE(host.overlay && *host.overlay);
    EXPECT_EQ(**host.overlay, (BadgeOverlay{expected_overlay, 150}));
}

TEST(RefreshBadge, MissingTrayOrWindowIsSkipped) {
    FakeHost no_tray;
    no_tray.tray = false;
    ASSERT_TRUE(refresh_badge(no_tray, 3).has_value());
    EXPECT_FALSE(no_tray.tray_icon.has_value());
    EXPECT_TRUE(no_tray.overlay.has_value());

    FakeHost no_window;
    no_window.window = false;
    ASSERT_TRUE(refresh_badge(no_window, 3).has_value());
    EXPECT_TRUE(no_window.tray_icon.has_value());
    EXPECT_FALSE(no_window.overlay.has_value());
}

TEST(RefreshBadge, Failures) {
    FakeHost no_icon;
    no_icon.icon.reset();
    EXPECT_EQ(refresh_badge(no_icon, 1).error(), codes::notification_failed);
    EXPECT_TRUE(no_icon.calls.empty());

    FakeHost short_icon;
    short_icon.icon->rgba.resize(8);
    EXPECT_EQ(refresh_badge(short_icon, 1).error(), codes::notification_failed);
    EXPECT_TRUE(short_icon.calls.empty());

    FakeHost tray_fails;
    tray_fails.failing.insert("set_tray_tooltip");
    EXPECT_EQ(refresh_badge(tray_fails, 1).error(), codes::notification_failed);
    EXPECT_FALSE(tray_fails.overlay.has_value());  // the overlay is not touched

    FakeHost overlay_fails;
    overlay_fails.failing.insert("set_overlay");
    EXPECT_EQ(refresh_badge(overlay_fails, 0).error(), codes::notification_failed);
    EXPECT_EQ(overlay_fails.tooltip, "Talvor");  // the tray stays updated
}

}  // namespace
}  // namespace talvor::notifications
