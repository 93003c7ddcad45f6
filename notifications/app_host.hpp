// The application as the notification services see it: NotificationHost over fw::App.
#pragma once

#include <functional>

#include "framework/app.hpp"
#include "notifications/host.hpp"

namespace talvor::notifications {

// Brings the window "main" forward (the core's show_main_window).
using ShowMainWindow = std::function<void(const fw::App&)>;

// Adapts the application handle to the interface that the notification code works with. Windows
// and tray icons are looked up by name in each call, and an activation handler is stored in the
// application, so a host has no state but its two members. That makes it cheap to build one for a
// single command.
class AppNotificationHost final : public NotificationHost {
  public:
    // The commands leave the callback out, and show_main_window then does nothing;
    // start_toast_activator passes one on.
    explicit AppNotificationHost(fw::App app, ShowMainWindow show_main_window = nullptr)
        : app_(std::move(app)), show_main_window_(std::move(show_main_window)) {}

    std::optional<fw::RgbaImage> default_window_icon() const override;
    bool has_tray(std::string_view id) const override;
    fw::PortResult<> set_tray_icon(std::string_view id, const fw::RgbaImage& icon) override;
    fw::PortResult<> set_tray_tooltip(std::string_view id, const std::string& text) override;
    fw::PortResult<> set_tray_label(std::string_view id, const std::string& text) override;
    bool has_window(std::string_view label) const override;
    // nullopt removes both the image and the count.
    fw::PortResult<> set_overlay(std::string_view label,
                                 const std::optional<BadgeOverlay>& overlay) override;
    fw::PortResult<bool> notifications_allowed() override;
    fw::PortResult<bool> toast_actions_available() override;
    fw::PortResult<std::string> show_toast(const fw::Toast& toast) override;
    fw::PortResult<> withdraw_toasts(const std::vector<std::string>& handles) override;
    fw::PortResult<> open_notification_settings() override;
    // An empty handler removes the one that was set.
    fw::PortResult<> set_activation_handler(ActivationHandler handler) override;
    // False when the application did not take the task.
    bool post_to_ui(std::move_only_function<void()> task) override;
    void show_main_window() override;
    void emit(std::string_view event, const fw::Json& payload) override;

  private:
    fw::App app_;
    ShowMainWindow show_main_window_;
};

}  // namespace talvor::notifications
