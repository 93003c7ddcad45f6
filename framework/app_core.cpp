// The application core behind every handle: the bridge's checks on a command call, window
// events, the exit path and the single-instance and deep-link hand-over.
#include "framework/app_core.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/plugin_commands.hpp"
#include "framework/runtime_script.hpp"

namespace talvor::fw {

namespace detail {

std::string demangled_name(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    std::free(name);
    return out;
}

namespace {

std::vector<std::string> schemes_of(const Json& plugins) {
    std::vector<std::string> out;
    auto found = plugins.find("deep-link");
    if (found == plugins.end() || !found->is_object())
        return out;
    auto desktop = found->find("desktop");
    if (desktop == found->end() || !desktop->is_object())
        return out;
    auto schemes = desktop->find("schemes");
    if (schemes == desktop->end() || !schemes->is_array())
        return out;
    for (const auto& scheme : *schemes)
        if (scheme.is_string())
            out.push_back(scheme.get<std::string>());
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// An address "{scheme}:..." of one of the schemes.
bool has_scheme(std::string_view address, const std::vector<std::string>& schemes) {
    auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    auto scheme = address.substr(0, colon);
    for (const auto& wanted : schemes)
        if (iequals(scheme, wanted))
            return true;
    return false;
}

}  // namespace

AppCore::AppCore(Context context_in, std::shared_ptr<Port> port_in, Plugins plugins_in,
                 Handlers handlers_in, std::vector<std::string> argv_in, std::string cwd_in,
                 std::size_t threads)
    : context(std::move(context_in)),
      acl(context.capabilities),
      port(std::move(port_in)),
      plugins(std::move(plugins_in)),
      handlers(std::move(handlers_in)),
      argv(std::move(argv_in)),
      cwd(std::move(cwd_in)),
      ui_thread(std::this_thread::get_id()),
      pool(threads) {
    if (plugins.deep_link)
        deep_link_schemes = schemes_of(context.plugins);
}

std::expected<void, std::string> AppCore::create_main_window() {
    WebViewSetup setup;
    setup.init_script = runtime_script(plugins.opener && plugins.opener->open_links_on_click);
    std::string path = context.window.url;
    if (!path.starts_with('/'))
        path.insert(path.begin(), '/');
    setup.start_url = std::string(app_origin) + path;
    auto created = port->create_window(context.window, setup);
    if (!created)
        return std::unexpected(created.error());
    windows[context.window.label] = std::move(*created);
    std::lock_guard lock(names_mutex);
    window_labels.insert(context.window.label);
    return {};
}

std::expected<void, std::string> AppCore::emit_to(std::optional<std::string> label,
                                                  std::string event, const Json& payload) {
    return emit_text_to(std::move(label), std::move(event), payload.dump());
}

std::expected<void, std::string> AppCore::emit_text_to(std::optional<std::string> label,
                                                       std::string event, std::string text) {
    bool posted = port->post([weak = weak_from_this(), label = std::move(label),
                              event = std::move(event), text = std::move(text)] {
        auto core = weak.lock();
        if (!core)
            return;
        for (auto& [name, window] : core->windows)
            if (!label || *label == name)
                (void)window->deliver_event(event, text);
    });
    if (!posted)
        return std::unexpected(std::string(loop_ended_text));
    return {};
}

void AppCore::request_close(const std::string& label) {
    WindowEvent event{WindowEvent::Kind::close_requested};
    window_event(label, event);
}

void AppCore::window_event(const std::string& label, WindowEvent& event) {
    if (!windows.contains(label))
        return;
    if (event.kind == WindowEvent::Kind::resized)
        (void)emit_to(label, "talvor://resize",
                      Json{{"width", event.size.width}, {"height", event.size.height}});
    // Ahead of the keys still on their way, so that a page behind its typing can end the program
    // at once rather than once it has caught up; what it does with them is its own.
    if (event.kind == WindowEvent::Kind::quit_keys)
        (void)emit_to(label, "talvor://quit-keys", nullptr);
    if (handlers.window_event) {
        Window window(weak_from_this(), label);
        handlers.window_event(window, event);
    }
    if (event.kind == WindowEvent::Kind::close_requested && !event.close_prevented()) {
        auto found = windows.find(label);
        if (found != windows.end())
            found->second->destroy();
    }
    if (event.kind == WindowEvent::Kind::destroyed) {
        windows.erase(label);
        live_pages.erase(label);
        {
            std::lock_guard lock(names_mutex);
            window_labels.erase(label);
        }
        page_ready_to_exit(label);
    }
}

void AppCore::ipc(IpcRequest request) {
    if (!on_ui_thread()) {
        auto shared = std::make_shared<IpcRequest>(std::move(request));
        (void)port->post([weak = weak_from_this(), shared] {
            if (auto core = weak.lock())
                core->ipc(std::move(*shared));
        });
        return;
    }
    if (cleaned)
        return;  // shutting down: the call stays pending, like one the process outlives
    // A call is the page's first sign of life after its process ended and it was loaded again.
    if (request.origin == app_origin) {
        // A page that calls while the program ends is saving what it holds.
        exit_progress(request.window_label);
        if (lost_pages.erase(request.window_label))
            std::fprintf(stderr, "%s: the page of window %s answers again\n",
                         context.identity.product_name.c_str(), request.window_label.c_str());
        if (windows.contains(request.window_label))
            live_pages.insert(request.window_label);
    }
    if (!serving) {
        early_calls.push_back(std::move(request));
        return;
    }
    serve_call(std::move(request));
}

void AppCore::serve_call(IpcRequest request) {
    Invocation invocation(
        std::move(request.command), std::move(request.body),
        request.bytes ? Invocation::BodyKind::bytes : Invocation::BodyKind::json,
        std::move(request.window_label),
        Responder(std::move(request.answer), std::move(request.answer_json_text)));
    const std::string& name = invocation.command();
    if (request.origin != app_origin || !acl.allows(name, invocation.window_label())) {
        invocation.reject(bridge_text::not_allowed(name));
        return;
    }
    bool handled = false;
    try {
        App app = handle();
        if (name.starts_with("plugin:")) {
            handled = dispatch_with(plugin_commands(), app, invocation);
        } else if (handlers.command) {
            handled = handlers.command(app, invocation);
        }
    } catch (const std::exception& error) {
        // Bodies are not supposed to throw; answer rather than leave the page waiting.
        invocation.reject(error.what());
        return;
    }
    if (!handled)
        invocation.reject(bridge_text::not_found(name));
}

bool AppCore::deep_link_take(const std::vector<std::string>& args, bool announce) {
    if (!plugins.deep_link)
        return false;
    if (args.size() != 2 || !has_scheme(args[1], deep_link_schemes))
        return true;
    std::vector<std::string> addresses{args[1]};
    {
        std::lock_guard lock(deep_link_mutex);
        deep_link_current = addresses;
    }
    if (announce)
        (void)emit_to(std::nullopt, "deep-link://new-url", Json(addresses));
    return true;
}

void AppCore::tray_menu(const TrayMenuEvent& event) {
    auto found = trays.find(event.tray_id);
    if (found == trays.end() || !found->second.on_menu)
        return;
    auto on_menu = found->second.on_menu;  // the handler may replace the tray
    App app = handle();
    on_menu(app, event);
}

void AppCore::toast_activated(const std::string& argument) {
    if (ending())
        return;
    ToastActivationHandler handler;
    {
        std::lock_guard lock(toast_mutex);
        handler = toast_handler;
    }
    if (!handler)
        return;
    App app = handle();
    handler(app, argument);
}

void AppCore::second_instance(std::vector<std::string> args, std::string dir) {
    if (!plugins.single_instance || !plugins.single_instance->on_second_instance || ending())
        return;
    App app = handle();
    plugins.single_instance->on_second_instance(app, args, dir);
}

void AppCore::tray_host_changed(bool present) {
    // A tray host that goes away at a log-out must not bring the hidden window back.
    if (!run_handler || ending())
        return;
    App app = handle();
    RunEvent event{RunEvent::Kind::tray_host_changed, std::nullopt};
    event.tray_host = present;
    run_handler(app, event);
}

std::optional<AssetResponse> AppCore::serve(std::string_view path) {
    return serve_embedded(context.assets, path, context.csp);
}

// A driven program is the driver's for the length of its session; a request still waiting in the
// engine when the session ends must not keep it running.
void AppCore::automation_ended() {
    exit_now(0);
}

void AppCore::page_ended(const std::string& label, PageEnd why) {
    auto found = windows.find(label);
    if (found == windows.end() || cleaned)
        return;
    lost_pages.insert(label);
    live_pages.erase(label);
    if (ending()) {
        // The program is on its way out: nothing is left to load the page again for, and a
        // page that is gone cannot say it has saved.
        std::fprintf(stderr, "%s: the page of window %s ended (%s) while the program ends\n",
                     context.identity.product_name.c_str(), label.c_str(),
                     page_end_name(why).c_str());
        page_ready_to_exit(label);
        return;
    }
    restart_notices[label] = why;
    const bool again = page_restarts[label].page_ended(PageRestarts::Clock::now());
    // The one trace of it outside the window, for whoever looks into why it happened.
    std::fprintf(stderr, "%s: the page of window %s ended (%s); %s\n",
                 context.identity.product_name.c_str(), label.c_str(), page_end_name(why).c_str(),
                 again ? "loading it again" : "it keeps ending, the window asks to reload or quit");
    if (again) {
        (void)found->second->reload_page();
        return;
    }
    // The page keeps ending: loading it again by itself could go on for ever. The window comes
    // up with its own message, since background work of the page (reminders) has stopped too.
    PortWindow& window = *found->second;
    (void)window.show_page_stopped(page_stopped_message);
    (void)window.unminimize();
    (void)window.show();
    (void)window.set_focus();
}

void AppCore::page_choice(const std::string& label, PageChoice choice) {
    if (choice == PageChoice::quit) {
        // Chosen where no page answers: there is nothing for the exit to wait for.
        exit_now(0);
        return;
    }
    if (choice == PageChoice::quit_unanswered) {
        // The page may only be slow: it still gets its turn to save, within the usual bounds.
        request_exit(ExitReason::quit);
        return;
    }
    auto found = windows.find(label);
    if (found == windows.end() || cleaned || !lost_pages.contains(label))
        return;
    page_restarts[label].reset();
    (void)found->second->reload_page();
}

Json AppCore::take_page_restart(const std::string& label) {
    auto notice = restart_notices.find(label);
    auto window = windows.find(label);
    if (notice == restart_notices.end() || window == windows.end())
        return nullptr;
    Json taken{{"reason", page_end_name(notice->second)},
               {"keysLost", window->second->take_keys_while_away()}};
    restart_notices.erase(notice);
    return taken;
}

void AppCore::end_requested(const EndRequest& request) {
    const bool first = !exit_pending && !cleaned;
    if (request.reason == ExitReason::signal) {
        const auto [heard, new_signal] = end_signals_heard.try_emplace(request.signal, request.at);
        // The same signal again after a while: the person (a second Ctrl+C) or whoever sent it
        // will not wait any longer.
        if (!first && !new_signal && request.at - heard->second >= end_repeat_gap) {
            std::fprintf(stderr, "%s: asked again to end (signal %d); ending now\n",
                         context.identity.product_name.c_str(), request.signal);
            finish_exit(0);
            return;
        }
    }
    if (request.stop && !first) {
        std::fprintf(stderr, "%s: the session manager says stop; ending now\n",
                     context.identity.product_name.c_str());
        finish_exit(0);
        return;
    }
    if (first) {
        request_exit(request.reason);
        return;
    }
    // Another part of the same end (the terminal's hang-up after a log-out's SIGTERM, the
    // session's end beside a signal): the end goes on as it is. A session that ends grants the
    // session's longer while.
    if (exit_awaiting && request.reason == ExitReason::session) {
        exit_bound = std::max(exit_bound, exit_outer_limit(ExitReason::session));
    }
}

void AppCore::page_progress(const std::string& label) {
    exit_progress(label);
}

void AppCore::request_exit(ExitReason reason) {
    if (cleaned || exit_pending.exchange(true))
        return;
    // A later start waits for this end rather than bring a window back for a moment.
    port->ending();
    if (reason != ExitReason::quit)
        std::fprintf(stderr, "%s: asked to end (%s)\n", context.identity.product_name.c_str(),
                     std::string(exit_reason_name(reason)).c_str());
    if (run_handler) {
        App app = handle();
        run_handler(app, RunEvent{RunEvent::Kind::exit_started, std::nullopt});
    }
    const std::string payload = Json{{"reason", std::string(exit_reason_name(reason))}}.dump();
    std::set<std::string> awaiting;
    for (auto& [label, window] : windows) {
        if (live_pages.contains(label) &&
            window->deliver_event_after_input(std::string(exit_requested_event), payload)) {
            awaiting.insert(label);
        }
        // The person sees the program end at once; its pages save behind.
        (void)window->hide();
    }
    // Nothing may bring a window back meanwhile.
    remove_trays();
    if (awaiting.empty()) {
        exit_requested(0);
        return;
    }
    exit_awaiting = std::move(awaiting);
    exit_began = port->now();
    exit_last_progress = exit_began;
    exit_bound = exit_outer_limit(reason);
    watch_exit();
}

void AppCore::exit_progress(const std::string& label) {
    if (exit_awaiting && exit_awaiting->contains(label))
        exit_last_progress = port->now();
}

// One look at the time is due at a time: when the page would have been silent for too long,
// or when the wait is over in any case, whichever comes first.
void AppCore::watch_exit() {
    const auto due = std::min(exit_last_progress + exit_idle_limit, exit_began + exit_bound);
    const auto wait = std::max(due - port->now(), std::chrono::milliseconds{1});
    const bool timed = port->post_after(wait, [weak = weak_from_this()] {
        if (auto core = weak.lock())
            core->exit_watch_due();
    });
    if (!timed)
        finish_exit(0);
}

void AppCore::exit_watch_due() {
    if (!exit_awaiting)
        return;
    const auto now = port->now();
    // A page that is stopped, hung or slow to save does not keep the program from ending; nor
    // does one that keeps working past what the end of a session allows.
    const char* why = nullptr;
    if (now >= exit_began + exit_bound) {
        why = "was still saving when the program had to end";
    } else if (now >= exit_last_progress + exit_idle_limit) {
        why = "did not say it had saved in time";
    } else {
        watch_exit();
        return;
    }
    for (const auto& label : *exit_awaiting)
        std::fprintf(stderr, "%s: the page of window %s %s\n",
                     context.identity.product_name.c_str(), label.c_str(), why);
    finish_exit(0);
}

void AppCore::page_ready_to_exit(const std::string& label) {
    if (!exit_awaiting)
        return;
    exit_awaiting->erase(label);
    if (exit_awaiting->empty())
        finish_exit(0);
}

void AppCore::finish_exit(int status) {
    if (!exit_awaiting)
        return;
    exit_awaiting.reset();
    exit_requested(status);
}

void AppCore::exit_now(int status) {
    if (exit_awaiting) {
        finish_exit(status);
        return;
    }
    handle().exit(status);
}

void AppCore::exit_requested(int status) {
    port->ending();
    if (run_handler) {
        App app = handle();
        run_handler(app, RunEvent{RunEvent::Kind::exit_requested, status});
    }
    cleanup();
    port->quit_event_loop(status);
}

void AppCore::remove_trays() {
    for (auto& [id, entry] : trays)
        entry.tray->remove();
    trays.clear();
    std::lock_guard lock(names_mutex);
    tray_ids.clear();
}

void AppCore::cleanup() {
    if (cleaned.exchange(true))
        return;
    serving = false;
    if (on_ui_thread()) {
        remove_trays();
    } else {
        (void)port->post([weak = weak_from_this()] {
            if (auto core = weak.lock())
                core->remove_trays();
        });
    }
}

}  // namespace detail

}  // namespace talvor::fw
