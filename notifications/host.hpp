// NotificationHost: the little of the application that the notification services use (icon,
// tray, main window, toasts, event loop, events). The application adapter is in app_host.hpp;
// tests substitute a recording host.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/image.hpp"
#include "framework/json.hpp"
#include "framework/port.hpp"

namespace talvor::notifications {

inline constexpr std::string_view tray_id = "talvor";
inline constexpr std::string_view main_window_label = "main";

// The taskbar badge: the drawn overlay image, and the number for launchers that show a count.
struct BadgeOverlay {
    fw::RgbaImage image;
    std::uint64_t count = 0;
    friend bool operator==(const BadgeOverlay&, const BadgeOverlay&) = default;
};

using ActivationHandler = std::function<void(const std::string& argument)>;

class NotificationHost {
  public:
    virtual ~NotificationHost() = default;

    virtual std::optional<fw::RgbaImage> default_window_icon() const = 0;

    virtual bool has_tray(std::string_view id) const = 0;
    virtual fw::PortResult<> set_tray_icon(std::string_view id, const fw::RgbaImage& icon) = 0;
    virtual fw::PortResult<> set_tray_tooltip(std::string_view id, const std::string& text) = 0;
    // The text beside the tray icon, for hosts that draw one; empty removes it.
    virtual fw::PortResult<> set_tray_label(std::string_view id, const std::string& text) = 0;
    virtual bool has_window(std::string_view label) const = 0;
    // nullopt removes the badge.
    virtual fw::PortResult<> set_overlay(std::string_view label,
                                         const std::optional<BadgeOverlay>& overlay) = 0;

    // Whether the desktop lets the application show notifications (a notification server
    // answers).
    virtual fw::PortResult<bool> notifications_allowed() = 0;
    // Whether a click on a notification reaches the program.
    virtual fw::PortResult<bool> toast_actions_available() = 0;
    // Answers the shown toast's handle (empty when the desktop gives none).
    virtual fw::PortResult<std::string> show_toast(const fw::Toast& toast) = 0;
    // Takes the application's shown notifications away, those of the handles (earlier runs)
    // included.
    virtual fw::PortResult<> withdraw_toasts(const std::vector<std::string>& handles) = 0;
    virtual fw::PortResult<> open_notification_settings() = 0;

    // Installs (or, with nullptr, removes) the receiver of toast activations; the desktop calls
    // it with the activated notification's argument.
    virtual fw::PortResult<> set_activation_handler(ActivationHandler handler) = 0;
    // Any thread; false once the event loop no longer runs posted work.
    virtual bool post_to_ui(std::move_only_function<void()> task) = 0;
    virtual void show_main_window() = 0;
    // Failures are of no interest to the notification services.
    virtual void emit(std::string_view event, const fw::Json& payload) = 0;
};

}  // namespace talvor::notifications
