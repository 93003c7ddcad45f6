// The framework's own commands (window, app, autostart, deep link, opener), served from one
// command table like the application's.
#include "framework/plugin_commands.hpp"

#include "framework/app_core.hpp"
#include "framework/command_table.hpp"

namespace talvor::fw::detail {

// Implements the built-in commands and binds each to its name in one constant table. A row lists
// where the arguments come from, in the order in which the function takes them after the App. The
// bodies reach the shared AppCore through core_of and pass the work to a window handle, the port
// or the core itself. Small helpers then turn the std::expected they get back into a command
// answer, either JSON or the error text.
AppCore& core_of(const App& app) {
    return *app.core_;
}

namespace {

// Success has no value to report, so the page receives JSON null.
CommandResult null_or_error(const std::expected<void, std::string>& done) {
    if (!done)
        return std::unexpected(done.error());
    return Json(nullptr);
}
// The overload for calls that answer a bool: the value is dropped and only failure is told apart.
// Use bool_or_error where the page needs the value.
CommandResult null_or_error(const std::expected<bool, std::string>& done) {
    if (!done)
        return std::unexpected(done.error());
    return Json(nullptr);
}
CommandResult bool_or_error(const std::expected<bool, std::string>& value) {
    if (!value)
        return std::unexpected(value.error());
    return Json(*value);
}

// The handle is looked up by label on every call, so no command keeps one between calls. The label
// is supplied by arg::caller_window in the rows.
Window window_of(const App& app, const std::string& label) {
    return core_of(app).window_handle(label);
}

CommandResult window_minimize(App& app, std::string label) {
    return null_or_error(window_of(app, label).minimize());
}
CommandResult window_toggle_maximize(App& app, std::string label) {
    return null_or_error(window_of(app, label).toggle_maximize());
}
CommandResult window_close(App& app, std::string label) {
    return null_or_error(window_of(app, label).close());
}
CommandResult window_start_dragging(App& app, std::string label) {
    return null_or_error(window_of(app, label).start_dragging());
}
CommandResult window_is_maximized(App& app, std::string label) {
    return bool_or_error(window_of(app, label).is_maximized());
}

CommandResult webview_take_restart(App& app, std::string label) {
    return core_of(app).take_page_restart(label);
}

// The core is only notified here; the null answer says nothing about whether or when the program
// ends.
CommandResult webview_exit_ready(App& app, std::string label) {
    core_of(app).page_ready_to_exit(label);
    return Json(nullptr);
}

CommandResult app_version(App& app) {
    return Json(app.context().identity.version);
}
CommandResult app_name(App& app) {
    return Json(app.context().identity.product_name);
}
CommandResult app_identifier(App& app) {
    return Json(app.context().identity.identifier);
}

// A plug-in the program registered, taken before anything else: one it did not register has no
// commands ("Command {name} not found").
template <auto Member>
struct plugin {
    // Yields a reference to the registered settings rather than a copy, so they must stay in place
    // in the core while the command runs. When nothing is registered the error is returned in
    // place of the argument, with the same text as for an unknown command.
    static auto take(const App& app, const Invocation& inv)
        -> Arg<std::reference_wrapper<const typename std::remove_cvref_t<
            decltype(std::declval<Plugins>().*Member)>::value_type>> {
        const auto& registered = core_of(app).plugins.*Member;
        if (!registered)
            return std::unexpected(bridge_text::not_found(inv.command()));
        return std::cref(*registered);
    }
};

// The start arguments come from the program's own registration; the page cannot supply any.
CommandResult autostart_enable(App& app, const AutostartPlugin& autostart) {
    return null_or_error(core_of(app).port->autostart_enable(autostart.args));
}
// The plug-in parameter is unused but has to stay: taking it is what makes the command answer "not
// found" when autostart was not registered.
CommandResult autostart_disable(App& app, const AutostartPlugin&) {
    return null_or_error(core_of(app).port->autostart_disable());
}
CommandResult autostart_is_enabled(App& app, const AutostartPlugin&) {
    return bool_or_error(core_of(app).port->autostart_is_enabled());
}

CommandResult deep_link_get_current(App& app, const DeepLinkPlugin&) {
    auto& core = core_of(app);
    // Held until the answer has been built from the current link, so that the value cannot change
    // under the mutex while it is being read.
    std::lock_guard lock(core.deep_link_mutex);
    return core.deep_link_current ? Json(*core.deep_link_current) : Json(nullptr);
}

// Must equal both the name in the row below and the one the permission catalogue produces for
// "opener:allow-open-url", since the scope lookup compares whole names.
constexpr std::string_view open_url_name = "plugin:opener|open_url";

// Any `with` value is refused, even an empty string, and with the same error as a URL out of
// scope.
CommandResult opener_open_url(App& app, const OpenerPlugin&, std::string label, std::string url,
                              std::optional<std::string> with) {
    auto& core = core_of(app);
    // A page may not pick a program to run, and may open only what its scope allows.
    if (with || !core.acl.url_in_scope(open_url_name, label, url))
        return std::unexpected(bridge_text::not_allowed(open_url_name));
    // No program is ever named to the port from here, which leaves the system's default handler.
    return null_or_error(core.port->open_url(url, std::nullopt));
}

using autostart = plugin<&Plugins::autostart>;
using deep_link = plugin<&Plugins::deep_link>;
using opener = plugin<&Plugins::opener>;

// Bodies that throw leave the exception to the bridge, which answers its text.
constexpr std::string_view rethrow{};

// Rows may be written in any order, as table_by_name_length arranges them. A new command also
// needs its entry in the permission catalogue: Acl::allows refuses a "plugin:" name that no grant
// contains, and grants are expanded from the catalogue alone.
constexpr auto plugin_rows = table_by_name_length(std::array{
    CommandRow{"plugin:window|minimize", Runs::sync, taking<window_minimize, arg::caller_window>,
               rethrow},
    CommandRow{"plugin:window|toggle_maximize", Runs::sync,
               taking<window_toggle_maximize, arg::caller_window>, rethrow},
    CommandRow{"plugin:window|close", Runs::sync, taking<window_close, arg::caller_window>,
               rethrow},
    CommandRow{"plugin:window|start_dragging", Runs::sync,
               taking<window_start_dragging, arg::caller_window>, rethrow},
    CommandRow{"plugin:window|is_maximized", Runs::sync,
               taking<window_is_maximized, arg::caller_window>, rethrow},
    CommandRow{"plugin:webview|take_restart", Runs::sync,
               taking<webview_take_restart, arg::caller_window>, rethrow},
    CommandRow{"plugin:webview|exit_ready", Runs::sync,
               taking<webview_exit_ready, arg::caller_window>, rethrow},
    CommandRow{"plugin:app|version", Runs::sync, taking<app_version>, rethrow},
    CommandRow{"plugin:app|name", Runs::sync, taking<app_name>, rethrow},
    CommandRow{"plugin:app|identifier", Runs::sync, taking<app_identifier>, rethrow},
    CommandRow{"plugin:autostart|enable", Runs::sync, taking<autostart_enable, autostart>, rethrow},
    CommandRow{"plugin:autostart|disable", Runs::sync, taking<autostart_disable, autostart>,
               rethrow},
    CommandRow{"plugin:autostart|is_enabled", Runs::sync, taking<autostart_is_enabled, autostart>,
               rethrow},
    CommandRow{"plugin:deep-link|get_current", Runs::sync, taking<deep_link_get_current, deep_link>,
               rethrow},
    CommandRow{"plugin:opener|open_url", Runs::sync,
               taking<opener_open_url, opener, arg::caller_window, arg::text<"url">,
                      arg::text_or_null<"with">>,
               rethrow},
});

}  // namespace

// The span refers to a constant with static storage, so callers may keep it.
std::span<const CommandRow> plugin_commands() {
    return plugin_rows;
}

}  // namespace talvor::fw::detail
