// The command table: every command of the desktop side and what it takes.
#include "core/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "bridge/commands.hpp"
#include "core/desktop_menu.hpp"
#include "core/feature_rows.hpp"
#include "core/startup.hpp"
#include "framework/command_table.hpp"
#include "notifications/commands.hpp"
#include "store/local_store.hpp"
#include "store/vault.hpp"
#include "updates/commands.hpp"

namespace talvor::core {

using store::control_get;
using store::control_set;
using store::Database;
using store::local_erase;
using store::local_generation;
using store::local_read;
using store::local_write;
using store::storage_unavailable;
using store::StoreAnswer;
using store::vault_unavailable;

namespace {

// The store's bodies take the document and values as the text the bridge validated: the store
// reads their members and compact form from that one pass.
StoreAnswer local_read_body(fw::App&, Database& db, std::string account) {
    return local_read(db, account);
}
StoreAnswer local_generation_body(fw::App&, Database& db, std::string account) {
    return local_generation(db, account);
}
StoreAnswer local_write_body(fw::App&, Database& db, std::string account, std::uint64_t expected,
                             fw::JsonView document) {
    return local_write(db, account, expected, document);
}
StoreAnswer local_erase_body(fw::App&, Database& db, std::string account) {
    return local_erase(db, account);
}
StoreAnswer control_get_body(fw::App&, Database& db, std::string key) {
    return control_get(db, key);
}
StoreAnswer control_set_body(fw::App&, Database& db, std::string key, fw::JsonView value) {
    return control_set(db, key, value);
}

// The web service bridge: the two proxies block on the network, so they run as tasks.
fw::OrderedCommandResult auth_request_body(fw::App&, std::string path, std::string method,
                                           std::optional<std::string> token,
                                           std::optional<fw::Json> body) {
    return bridge::auth_request_command(bridge::AuthRequestArgs{std::move(path), std::move(method),
                                                                std::move(token), std::move(body)});
}

fw::OrderedCommandResult api_request_body(fw::App&, std::string path, std::string method,
                                          std::map<std::string, std::string> headers,
                                          std::optional<std::string> body) {
    return bridge::api_request_command(bridge::ApiRequestArgs{std::move(path), std::move(method),
                                                              std::move(headers), std::move(body)});
}

fw::CommandResult auth_callback_begin_body(fw::App& app, bridge::AuthCallback& slot,
                                           std::string state) {
    // Runs on the listener thread; emit and show carry themselves to the event loop.
    auto on_callback = [app](const std::string& address) {
        (void)app.emit("desktop-auth-callback", fw::Json(address));
        show_main_window(app);
    };
    return bridge::auth_callback_begin_command(slot, state, std::move(on_callback));
}

fw::CommandResult auth_callback_cancel_body(fw::App&, bridge::AuthCallback& slot) {
    return bridge::auth_callback_cancel_command(slot);
}

// Self-update: every body may verify a large package or back up the store, so all of them run
// as tasks and the window stays responsive.
updates::UpdateApp update_app(const fw::App& app) {
    return updates::make_update_app(app, update_exit_steps(app));
}

fw::OrderedCommandResult update_status_body(fw::App& app) {
    return updates::desktop_update_status(update_app(app));
}
fw::OrderedCommandResult update_automatic_body(fw::App& app, bool enabled) {
    return updates::desktop_update_automatic(update_app(app), enabled);
}
fw::OrderedCommandResult update_install_body(fw::App& app) {
    return updates::desktop_update_install(update_app(app));
}
fw::OrderedCommandResult update_check_body(fw::App& app) {
    return updates::desktop_update_check(update_app(app));
}
fw::OrderedCommandResult update_download_body(fw::App& app) {
    return updates::desktop_update_download(update_app(app));
}

constexpr std::string_view auth_unavailable = "AUTH_UNAVAILABLE";
constexpr std::string_view api_unavailable = "API_UNAVAILABLE";
constexpr std::string_view update_unavailable = "UPDATE_UNAVAILABLE";

using fw::taking;
using db = fw::arg::state<Database>;
using callback_slot = fw::arg::state<bridge::AuthCallback>;
namespace arg = fw::arg;

constexpr std::array core_rows{
    CommandRow{"draft_get", Runs::sync, run_draft_get, storage_unavailable},
    // The keyring may hold a lookup until the user answers its unlock prompt; the window keeps
    // drawing meanwhile. The interface orders its own vault calls.
    CommandRow{"vault_get", Runs::task, run_vault_get, vault_unavailable},
    CommandRow{"vault_set", Runs::task, run_vault_set, vault_unavailable},
    CommandRow{"local_read", Runs::sync, taking<local_read_body, db, arg::text<"account">>,
               storage_unavailable},
    CommandRow{"local_generation", Runs::sync,
               taking<local_generation_body, db, arg::text<"account">>, storage_unavailable},
    // A 9 MB document holds the window's thread about 30 ms when written there; as a task it
    // holds it for the hand-over only (bench/local_store_bench: local_write_on_the_window_thread).
    CommandRow{"local_write", Runs::task,
               taking<local_write_body, db, arg::text<"account">, arg::u64<"expected">,
                      arg::json_view<"document">>,
               storage_unavailable},
    CommandRow{"local_erase", Runs::sync, taking<local_erase_body, db, arg::text<"account">>,
               storage_unavailable},
    CommandRow{"control_get", Runs::sync, taking<control_get_body, db, arg::text<"key">>,
               storage_unavailable},
    CommandRow{"control_set", Runs::sync,
               taking<control_set_body, db, arg::text<"key">, arg::json_view<"value">>,
               storage_unavailable},
    CommandRow{"api_request", Runs::task,
               taking<api_request_body, arg::text<"path">, arg::text<"method">,
                      arg::text_object<"headers">, arg::text_or_null<"body">>,
               api_unavailable},
    CommandRow{"draft_change", Runs::sync, run_draft_change, storage_unavailable},
    CommandRow{"auth_request", Runs::task,
               taking<auth_request_body, arg::text<"path">, arg::text<"method">,
                      arg::text_or_null<"token">, arg::json_or_null<"body">>,
               auth_unavailable},
    CommandRow{"desktop_run_command", Runs::task, run_desktop_run_command, window_unavailable},
    CommandRow{"auth_callback_begin", Runs::sync,
               taking<auth_callback_begin_body, callback_slot, arg::text<"state">>,
               auth_unavailable},
    CommandRow{"desktop_update_check", Runs::task, taking<update_check_body>, update_unavailable},
    CommandRow{"desktop_open_website", Runs::sync, run_desktop_open_website, website_unavailable},
    CommandRow{"auth_callback_cancel", Runs::sync, taking<auth_callback_cancel_body, callback_slot>,
               auth_unavailable},
    CommandRow{"desktop_update_status", Runs::task, taking<update_status_body>, update_unavailable},
    CommandRow{"desktop_update_install", Runs::task, taking<update_install_body>,
               update_unavailable},
    CommandRow{"desktop_update_download", Runs::task, taking<update_download_body>,
               update_unavailable},
    CommandRow{"desktop_update_automatic", Runs::task,
               taking<update_automatic_body, arg::boolean<"enabled">>, update_unavailable},
};

// One table ordered by name length, as find_command needs it.
constexpr auto commands = fw::table_by_name_length(core_rows, notifications::notification_rows);

}  // namespace

std::span<const CommandRow> command_table() {
    return commands;
}

bool dispatch_command(fw::App& app, fw::Invocation& inv) {
    return dispatch_with(command_table(), app, inv);
}

}  // namespace talvor::core
