// NotificationHost over fw::App. The launcher count is used where the framework offers it.
#include "notifications/app_host.hpp"

namespace talvor::notifications {
namespace {

// The launcher count is an extra that only some desktops have; without it the image is the badge.
template <class WindowType>
fw::PortResult<> set_badge_count(const WindowType& window, std::optional<std::uint64_t> count) {
    // Decided at compile time. The function has to stay a template: only for a dependent type does
    // a missing method make the requires expression false instead of failing the build.
    if constexpr (requires { window.set_badge_count(count); }) {
        return window.set_badge_count(count);
    } else {
        (void)window;
        (void)count;
        // Without the method the call counts as a success, so set_overlay does not fail for want
        // of a count.
        return {};
    }
}

}  // namespace

std::optional<fw::RgbaImage> AppNotificationHost::default_window_icon() const {
    return app_.default_window_icon();
}

// Tells only that the tray icon exists now. The handle is dropped, and the setters below look the
// icon up again, so they can still answer "no tray icon" after a true from here.
bool AppNotificationHost::has_tray(std::string_view id) const {
    return app_.tray_by_id(id).has_value();
}

fw::PortResult<> AppNotificationHost::set_tray_icon(std::string_view id,
                                                    const fw::RgbaImage& icon) {
    // Looked up by id on each call, with no handle kept, so an icon created later is found and a
    // missing one is a plain error.
    auto tray = app_.tray_by_id(id);
    if (!tray)
        return std::unexpected(std::string("no tray icon"));
    return tray->set_icon(icon);
}

fw::PortResult<> AppNotificationHost::set_tray_tooltip(std::string_view id,
                                                       const std::string& text) {
    auto tray = app_.tray_by_id(id);
    if (!tray)
        return std::unexpected(std::string("no tray icon"));
    return tray->set_tooltip(text);
}

fw::PortResult<> AppNotificationHost::set_tray_label(std::string_view id, const std::string& text) {
    auto tray = app_.tray_by_id(id);
    if (!tray)
        return std::unexpected(std::string("no tray icon"));
    return tray->set_label(text);
}

bool AppNotificationHost::has_window(std::string_view label) const {
    return app_.window(label).has_value();
}

fw::PortResult<> AppNotificationHost::set_overlay(std::string_view label,
                                                  const std::optional<BadgeOverlay>& overlay) {
    auto window = app_.window(label);
    if (!window)
        return std::unexpected(std::string("no window"));
    // No overlay means that both the image and the count go. The image is handled first in either
    // case, and its failure ends the call with the count untouched. If the count fails instead,
    // the image has already changed and is not put back. An overlay with count 3 sets its image,
    // then passes 3 on.
    if (!overlay) {
        if (auto removed = window->set_overlay_icon(std::nullopt); !removed)
            return removed;
        return set_badge_count(*window, std::nullopt);
    }
    if (auto set = window->set_overlay_icon(overlay->image); !set)
        return set;
    return set_badge_count(*window, overlay->count);
}

fw::PortResult<bool> AppNotificationHost::notifications_allowed() {
    return app_.notifications_allowed();
}

fw::PortResult<bool> AppNotificationHost::toast_actions_available() {
    return app_.toast_actions_available();
}

fw::PortResult<std::string> AppNotificationHost::show_toast(const fw::Toast& toast) {
    return app_.show_toast(toast);
}

fw::PortResult<> AppNotificationHost::withdraw_toasts(const std::vector<std::string>& handles) {
    return app_.withdraw_toasts(handles);
}

fw::PortResult<> AppNotificationHost::open_notification_settings() {
    return app_.open_notification_settings();
}

fw::PortResult<> AppNotificationHost::set_activation_handler(ActivationHandler handler) {
    // An empty handler has to be passed on as nullptr. Wrapped in the lambda below it would look
    // like a set handler to the application, and would be called.
    if (!handler) {
        app_.set_toast_activation_handler(nullptr);
        return {};
    }
    // The lambda owns the handler and does not refer to this host, so the registration does not
    // depend on how long the host lives.
    app_.set_toast_activation_handler(
        [handler = std::move(handler)](fw::App&, const std::string& argument) {
            handler(argument);
        });
    return {};
}

bool AppNotificationHost::post_to_ui(std::move_only_function<void()> task) {
    // Only acceptance is reported; the reason for a refusal is dropped.
    return app_.post_to_ui(std::move(task)).has_value();
}

void AppNotificationHost::show_main_window() {
    // The callback is optional, and calling an empty std::function would throw
    // std::bad_function_call.
    if (show_main_window_)
        show_main_window_(app_);
}

void AppNotificationHost::emit(std::string_view event, const fw::Json& payload) {
    (void)app_.emit(event, payload);
}

}  // namespace talvor::notifications
