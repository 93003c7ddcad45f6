// desktop_run_command (the menu name table, keystrokes sent from the event-loop thread, hide,
// quit, forwarding) and desktop_open_website.
#include "core/desktop_menu.hpp"

#include <array>
#include <future>
#include <utility>
#include <vector>

#include "bridge/bridge_config.hpp"
#include "bridge/url.hpp"
#include "core/window_away.hpp"
#include "store/local_store.hpp"

namespace talvor::core {

namespace {

constexpr std::string_view main_window_label = "main";

constexpr std::array<MenuCommand, 35> menu_commands{{
    {"undo", MenuAction::edit, 0x5A},
    {"redo", MenuAction::edit, 0x59},
    {"cut", MenuAction::edit, 0x58},
    {"copy", MenuAction::edit, 0x43},
    {"paste", MenuAction::edit, 0x56},
    {"select-all", MenuAction::edit, 0x41},
    {"hide", MenuAction::hide},
    {"quit", MenuAction::quit},
    {"sync", MenuAction::forward},
    {"chat", MenuAction::forward},
    {"theme", MenuAction::forward},
    {"guide", MenuAction::forward},
    {"about", MenuAction::forward},
    {"tasks", MenuAction::forward},
    {"notes", MenuAction::forward},
    {"status", MenuAction::forward},
    {"account", MenuAction::forward},
    {"updates", MenuAction::forward},
    {"sidebar", MenuAction::forward},
    {"new-item", MenuAction::forward},
    {"new-task", MenuAction::forward},
    {"new-note", MenuAction::forward},
    {"settings", MenuAction::forward},
    {"language", MenuAction::forward},
    {"api-keys", MenuAction::forward},
    {"routines", MenuAction::forward},
    {"assistant", MenuAction::forward},
    {"dashboard", MenuAction::forward},
    {"documents", MenuAction::forward},
    {"reminders", MenuAction::forward},
    {"new-routine", MenuAction::forward},
    {"quick-guide", MenuAction::forward},
    {"new-document", MenuAction::forward},
    {"new-reminder", MenuAction::forward},
    {"notifications", MenuAction::forward},
}};

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

fw::CommandResult done() {
    return fw::Json(nullptr);
}

// Waits for the event-loop thread to send the keystroke. A closure dropped unrun (the loop
// ended) breaks the promise, which reads as no answer.
fw::CommandResult run_edit(const fw::App& app, const fw::Window& window, std::uint16_t virtual_key,
                           std::chrono::milliseconds wait) {
    std::promise<fw::CommandResult> sender;
    std::future<fw::CommandResult> receiver = sender.get_future();
    // An answer that comes after the wait is over lands in the shared state and is dropped.
    auto posted = app.post_to_ui([window, virtual_key, sender = std::move(sender)]() mutable {
        sender.set_value(send_edit_keystroke(window, virtual_key));
    });
    if (!posted)
        return fail(window_unavailable);
    if (receiver.wait_for(wait) != std::future_status::ready)
        return fail(edit_unavailable);
    try {
        return receiver.get();
    } catch (const std::future_error&) {
        return fail(edit_unavailable);
    }
}

}  // namespace

const MenuCommand* find_menu_command(std::string_view name) {
    for (const auto& entry : menu_commands) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

fw::CommandResult send_edit_keystroke(const fw::Window& window, std::uint16_t virtual_key) {
    auto active = window.is_active();
    if (!active)
        return fail(window_unavailable);
    // A held Ctrl or Shift would combine with the keystroke into another shortcut, and a window
    // that is not active would send it to whatever has the keyboard.
    if (!*active || window.app().modifier_held())
        return fail(edit_focus_required);

    auto sent = window.send_keys(
        {{vk_control, false}, {virtual_key, false}, {virtual_key, true}, {vk_control, true}});
    if (!sent)
        return fail(window_unavailable);
    if (*sent < 4) {
        // Never leave the key or Ctrl held down in the web view; this send's own count does
        // not change the answer.
        (void)window.send_keys({{virtual_key, true}, {vk_control, true}});
        return fail(edit_unavailable);
    }
    return done();
}

fw::CommandResult desktop_run_command(const fw::App& app, std::string_view caller,
                                      std::string_view command, std::chrono::milliseconds wait) {
    if (caller != main_window_label)
        return fail(store::validation_failed);
    const MenuCommand* entry = find_menu_command(command);
    if (entry == nullptr)
        return fail(store::validation_failed);

    switch (entry->action) {
        case MenuAction::edit: {
            auto window = app.window(caller);
            if (!window)
                return fail(window_unavailable);
            return run_edit(app, *window, entry->virtual_key, wait);
        }
        case MenuAction::hide: {
            auto window = app.window(caller);
            if (!window || !put_window_away(*window))
                return fail(window_unavailable);
            return done();
        }
        case MenuAction::quit:
            app.request_exit(fw::ExitReason::quit);
            return done();
        case MenuAction::forward:
            if (!app.emit(desktop_command_event, fw::Json(std::string(entry->name))))
                return fail(window_unavailable);
            return done();
    }
    return fail(store::validation_failed);
}

std::optional<std::string> website_address(std::string_view origin) {
    const auto url = bridge::parse_url(origin);
    if (!url || url->scheme != "https" || url->host.empty())
        return std::nullopt;
    return url->href();
}

fw::CommandResult open_website(const fw::App& app, std::string_view origin) {
    const auto address = website_address(origin);
    if (!address)
        return fail(config_required);
    if (!app.open_url(*address))
        return fail(website_unavailable);
    return done();
}

fw::CommandResult open_website(const fw::App& app) {
    return open_website(app, bridge::service_bridge_config().origin);
}

}  // namespace talvor::core
