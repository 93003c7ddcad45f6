// The command table and the dispatcher that runs it.
#include "core/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include "bridge/commands.hpp"
#include "core/desktop_menu.hpp"
#include "core/feature_rows.hpp"
#include "core/startup.hpp"
#include "core/storage.hpp"
#include "core/vault.hpp"
#include "framework/args.hpp"
#include "notifications/commands.hpp"
#include "updates/commands.hpp"

namespace talvor::core {

namespace {

void run_local_read(fw::App& app, fw::Invocation& inv) {
    auto db = app.state<Database>();
    if (!taken(inv, db))
        return;
    auto account = fw::arg_text(inv, "account");
    if (!taken(inv, account))
        return;
    answer(inv, local_read(**db, *account));
}

void run_local_write(fw::App& app, fw::Invocation& inv) {
    auto db = app.state<Database>();
    if (!taken(inv, db))
        return;
    auto account = fw::arg_text(inv, "account");
    if (!taken(inv, account))
        return;
    auto expected = fw::arg_u64(inv, "expected");
    if (!taken(inv, expected))
        return;
    // The document stays the text the bridge validated; the store reads its three members and
    // its compact form from what that one pass noted.
    auto document = fw::arg_json_view(inv, "document");
    if (!taken(inv, document))
        return;
    answer(inv, local_write(**db, *account, *expected, *document));
}

void run_local_erase(fw::App& app, fw::Invocation& inv) {
    auto db = app.state<Database>();
    if (!taken(inv, db))
        return;
    auto account = fw::arg_text(inv, "account");
    if (!taken(inv, account))
        return;
    answer(inv, local_erase(**db, *account));
}

void run_control_get(fw::App& app, fw::Invocation& inv) {
    auto db = app.state<Database>();
    if (!taken(inv, db))
        return;
    auto key = fw::arg_text(inv, "key");
    if (!taken(inv, key))
        return;
    answer(inv, control_get(**db, *key));
}

void run_control_set(fw::App& app, fw::Invocation& inv) {
    auto db = app.state<Database>();
    if (!taken(inv, db))
        return;
    auto key = fw::arg_text(inv, "key");
    if (!taken(inv, key))
        return;
    auto value = fw::arg_json_view(inv, "value");
    if (!taken(inv, value))
        return;
    answer(inv, control_set(**db, *key, *value));
}

// The web service bridge: the two proxies block on the network, so they run as tasks.
void run_auth_request(fw::App&, fw::Invocation& inv) {
    auto path = fw::arg_text(inv, "path");
    if (!taken(inv, path))
        return;
    auto method = fw::arg_text(inv, "method");
    if (!taken(inv, method))
        return;
    auto token = fw::arg_text_or_null(inv, "token");
    if (!taken(inv, token))
        return;
    auto body = fw::arg_json_or_null(inv, "body");
    if (!taken(inv, body))
        return;
    inv.respond(bridge::auth_request_command(bridge::AuthRequestArgs{
        std::move(*path), std::move(*method), std::move(*token), std::move(*body)}));
}

void run_api_request(fw::App&, fw::Invocation& inv) {
    auto path = fw::arg_text(inv, "path");
    if (!taken(inv, path))
        return;
    auto method = fw::arg_text(inv, "method");
    if (!taken(inv, method))
        return;
    auto headers = fw::arg_text_object(inv, "headers");
    if (!taken(inv, headers))
        return;
    auto body = fw::arg_text_or_null(inv, "body");
    if (!taken(inv, body))
        return;
    inv.respond(bridge::api_request_command(bridge::ApiRequestArgs{
        std::move(*path), std::move(*method), std::move(*headers), std::move(*body)}));
}

void run_auth_callback_begin(fw::App& app, fw::Invocation& inv) {
    auto slot = app.state<bridge::AuthCallback>();
    if (!taken(inv, slot))
        return;
    auto state = fw::arg_text(inv, "state");
    if (!taken(inv, state))
        return;
    // Runs on the listener thread; emit and show carry themselves to the event loop.
    auto on_callback = [app](const std::string& address) {
        (void)app.emit("desktop-auth-callback", fw::Json(address));
        show_main_window(app);
    };
    inv.respond(bridge::auth_callback_begin_command(**slot, *state, std::move(on_callback)));
}

void run_auth_callback_cancel(fw::App& app, fw::Invocation& inv) {
    auto slot = app.state<bridge::AuthCallback>();
    if (!taken(inv, slot))
        return;
    inv.respond(bridge::auth_callback_cancel_command(**slot));
}

// Notifications decode their own arguments in table order.
void run_notification(fw::App& app, fw::Invocation& inv) {
    notifications::handle_notification_command(app, inv);
}

// Self-update: every body may verify a large package or back up the store, so all of them run
// as tasks and the window stays responsive.
updates::UpdateApp update_app(const fw::App& app) {
    return updates::make_update_app(app, [app] { before_update_exit(app); });
}

void run_update_status(fw::App& app, fw::Invocation& inv) {
    inv.respond(updates::desktop_update_status(update_app(app)));
}

void run_update_automatic(fw::App& app, fw::Invocation& inv) {
    auto enabled = fw::arg_bool(inv, "enabled");
    if (!taken(inv, enabled))
        return;
    inv.respond(updates::desktop_update_automatic(update_app(app), *enabled));
}

void run_update_install(fw::App& app, fw::Invocation& inv) {
    inv.respond(updates::desktop_update_install(update_app(app)));
}

void run_update_check(fw::App& app, fw::Invocation& inv) {
    inv.respond(updates::desktop_update_check(update_app(app)));
}

void run_update_download(fw::App& app, fw::Invocation& inv) {
    inv.respond(updates::desktop_update_download(update_app(app)));
}

constexpr std::string_view auth_unavailable = "AUTH_UNAVAILABLE";
constexpr std::string_view api_unavailable = "API_UNAVAILABLE";
constexpr std::string_view notification_failed = "NOTIFICATION_FAILED";
constexpr std::string_view update_unavailable = "UPDATE_UNAVAILABLE";

// Ordered by name length; find_command relies on it.
constexpr std::array commands{
    CommandRow{"draft_get", Runs::sync, run_draft_get, storage_unavailable},
    CommandRow{"vault_get", Runs::sync, run_vault_get, vault_unavailable},
    CommandRow{"vault_set", Runs::sync, run_vault_set, vault_unavailable},
    CommandRow{"local_read", Runs::sync, run_local_read, storage_unavailable},
    CommandRow{"local_write", Runs::sync, run_local_write, storage_unavailable},
    CommandRow{"local_erase", Runs::sync, run_local_erase, storage_unavailable},
    CommandRow{"control_get", Runs::sync, run_control_get, storage_unavailable},
    CommandRow{"control_set", Runs::sync, run_control_set, storage_unavailable},
    CommandRow{"notify_test", Runs::sync, run_notification, notification_failed},
    CommandRow{"api_request", Runs::task, run_api_request, api_unavailable},
    CommandRow{"draft_change", Runs::sync, run_draft_change, storage_unavailable},
    CommandRow{"auth_request", Runs::task, run_auth_request, auth_unavailable},
    CommandRow{"notify_summary", Runs::sync, run_notification, notification_failed},
    CommandRow{"notification_list", Runs::sync, run_notification, notification_failed},
    CommandRow{"notification_read", Runs::sync, run_notification, notification_failed},
    CommandRow{"notification_clear", Runs::sync, run_notification, notification_failed},
    CommandRow{"desktop_run_command", Runs::task, run_desktop_run_command, window_unavailable},
    CommandRow{"auth_callback_begin", Runs::sync, run_auth_callback_begin, auth_unavailable},
    CommandRow{"notification_delete", Runs::sync, run_notification, notification_failed},
    CommandRow{"desktop_update_check", Runs::task, run_update_check, update_unavailable},
    CommandRow{"notification_allowed", Runs::sync, run_notification, notification_failed},
    CommandRow{"desktop_open_website", Runs::sync, run_desktop_open_website, website_unavailable},
    CommandRow{"auth_callback_cancel", Runs::sync, run_auth_callback_cancel, auth_unavailable},
    CommandRow{"desktop_update_status", Runs::task, run_update_status, update_unavailable},
    CommandRow{"desktop_update_install", Runs::task, run_update_install, update_unavailable},
    CommandRow{"desktop_update_download", Runs::task, run_update_download, update_unavailable},
    CommandRow{"desktop_update_automatic", Runs::task, run_update_automatic, update_unavailable},
    CommandRow{"notification_open_settings", Runs::sync, run_notification, notification_failed},
    CommandRow{"notification_refresh_badge", Runs::sync, run_notification, notification_failed},
    CommandRow{"notification_take_activation", Runs::sync, run_notification, notification_failed},
};

static_assert(std::ranges::is_sorted(commands, {},
                                     [](const CommandRow& row) { return row.name.size(); }));

// Runs one row; a body that throws is answered with its service's code, never as a crash.
void run_row(const CommandRow& row, fw::App& app, fw::Invocation& inv) {
    try {
        row.run(app, inv);
    } catch (const std::exception&) {
        inv.reject(std::string(row.failure_code));
    }
}

}  // namespace

std::span<const CommandRow> command_table() {
    return commands;
}

const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name) {
    // Lengths outside the table's range are refused before any name is compared.
    if (table.empty() || name.size() < table.front().name.size() ||
        name.size() > table.back().name.size()) {
        return nullptr;
    }
    const auto same_length = std::ranges::equal_range(
        table, name.size(), {}, [](const CommandRow& row) { return row.name.size(); });
    for (const auto& row : same_length) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

bool dispatch_with(std::span<const CommandRow> table, fw::App& app, fw::Invocation& inv) {
    const CommandRow* row = find_command(table, inv.command());
    if (row == nullptr)
        return false;
    if (row->runs == Runs::sync) {
        run_row(*row, app, inv);
        return true;
    }
    // Nothing waits for the task; if the runtime has already stopped (the process is ending)
    // the call stays unanswered, as any call the process ends before answering.
    (void)app.spawn([row, app, inv = std::move(inv)]() mutable { run_row(*row, app, inv); });
    return true;
}

bool dispatch_command(fw::App& app, fw::Invocation& inv) {
    return dispatch_with(command_table(), app, inv);
}

}  // namespace talvor::core
