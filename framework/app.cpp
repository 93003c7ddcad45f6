// App: the handle every command and service receives (states, windows, threads, facilities,
// the lifecycle), over the application core.
#include "framework/app.hpp"

#include <cstdio>
#include <cstdlib>

#include "framework/app_core.hpp"

namespace talvor::fw {

using detail::AppCore;

// Neither an occupied slot nor its object is touched: emplace inserts only when the type has no
// entry, and the flag it returns becomes the answer of manage(). Lookup is by exact type, so a
// value managed as a derived class is not found under its base.
bool App::insert_state(std::type_index type, std::shared_ptr<void> value) const {
    std::lock_guard lock(core_->states_mutex);
    return core_->states.emplace(type, std::move(value)).second;
}

// The mutex covers the lookup, not the object behind the pointer. What keeps the object alive is
// the shared pointer in the map, so the raw pointer handed out by state() and try_state() holds
// good until shutdown() clears the map, or longer if someone else shares ownership. Access to the
// object's own members needs its own synchronisation.
void* App::find_state(std::type_index type) const {
    std::lock_guard lock(core_->states_mutex);
    auto found = core_->states.find(type);
    return found == core_->states.end() ? nullptr : found->second.get();
}

const Context& App::context() const {
    return core_->context;
}
const std::vector<std::string>& App::args() const {
    return core_->argv;
}
const std::string& App::cwd() const {
    return core_->cwd;
}

namespace {
// Picks the base folder from the environment and appends the identifier. With the identifier
// "demo" and XDG_DATA_HOME=/srv/data the answer is /srv/data/demo; with the variable unset and
// HOME=/home/u it is /home/u/.local/share/demo. It fails only when the variable is unusable and
// HOME is missing or empty.
std::expected<std::filesystem::path, std::string> xdg_dir(const char* variable,
                                                          const char* fallback,
                                                          const std::string& identifier) {
    const char* set = std::getenv(variable);
    std::filesystem::path base;
    // An empty or relative value counts as unset, so the result does not depend on the working
    // directory through this variable.
    if (set && *set && std::filesystem::path(set).is_absolute()) {
        base = set;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return std::unexpected(std::string("no home folder"));
        base = std::filesystem::path(home) / fallback;
    }
    return base / identifier;
}
}  // namespace

std::expected<std::filesystem::path, std::string> App::app_data_dir() const {
    return xdg_dir("XDG_DATA_HOME", ".local/share", identifier());
}

std::expected<std::filesystem::path, std::string> App::app_local_data_dir() const {
    return xdg_dir("XDG_CACHE_HOME", ".cache", identifier());
}

// Checks the label set under names_mutex rather than the window objects, which shutdown() touches
// only on the event-loop thread. The handle carries just the core and the label, so holding one
// does not prove that the window still exists.
std::optional<Window> App::window(std::string_view label) const {
    std::lock_guard lock(core_->names_mutex);
    if (!core_->window_labels.contains(std::string(label)))
        return std::nullopt;
    return Window(core_, std::string(label));
}

std::vector<Window> App::windows() const {
    std::lock_guard lock(core_->names_mutex);
    std::vector<Window> out;
    for (const auto& label : core_->window_labels)
        out.push_back(Window(core_, label));
    return out;
}

std::optional<TrayIcon> App::tray_by_id(std::string_view id) const {
    std::lock_guard lock(core_->names_mutex);
    if (!core_->tray_ids.contains(std::string(id)))
        return std::nullopt;
    return TrayIcon(core_, std::string(id));
}

// The work is carried to the event-loop thread, where the tray map is read and changed without a
// lock, and the outcome is brought back to the caller. The closure is mutable because it moves the
// icon and the menu handler out of its own copy of the spec.
std::expected<TrayIcon, std::string> App::create_tray(TrayIconSpec spec) const {
    auto core = core_;
    auto made = core->on_ui<void>(
        [core, spec = std::move(spec)]() mutable -> std::expected<void, std::string> {
            if (core->cleaned)
                return std::unexpected(std::string("the application is exiting"));
            if (!spec.icon.valid())
                return std::unexpected(std::string("invalid tray icon image"));
            // The assignment into the map further down would silently replace an entry with the
            // same id, so a duplicate has to be refused before the port makes a second icon.
            if (core->trays.contains(spec.id))
                return std::unexpected("tray icon " + spec.id + " already exists");
            auto tray = core->port->create_tray(
                TraySpec{spec.id, std::move(spec.icon), spec.tooltip, spec.label, spec.menu});
            if (!tray)
                return std::unexpected(tray.error());
            core->trays[spec.id] = {std::move(*tray), std::move(spec.on_menu)};
            std::lock_guard lock(core->names_mutex);
            // The id is published last, once the port has made the icon and the map holds it, so
            // tray_by_id() does not find a tray whose creation failed.
            core->tray_ids.insert(spec.id);
            return {};
        });
    if (!made)
        return std::unexpected(made.error());
    return TrayIcon(core_, spec.id);
}

bool App::on_ui_thread() const {
    return core_->on_ui_thread();
}

std::expected<void, std::string> App::post_to_ui(Task task) const {
    if (!core_->port->post(std::move(task)))
        return std::unexpected(std::string(detail::loop_ended_text));
    return {};
}

std::expected<void, std::string> App::spawn(Task task) const {
    if (!core_->pool.spawn(std::move(task)))
        return std::unexpected(std::string("the runtime has stopped"));
    return {};
}

std::expected<void, std::string> App::emit(std::string_view event, const Json& payload) const {
    return core_->emit_to(std::nullopt, std::string(event), payload);
}

std::expected<void, std::string> App::emit_json_text(std::string_view event,
                                                     std::string payload) const {
    return core_->emit_text_to(std::nullopt, std::string(event), std::move(payload));
}

void App::exit(int status) const {
    // The first caller wins: after exit(3), a later exit(0) returns here and its status is
    // dropped.
    if (core_->exit_pending.exchange(true))
        return;
    // The queued closure holds the core weakly, so a request still waiting in the queue does not
    // keep the core alive; if the core has gone by then, the closure does nothing.
    bool posted = core_->port->post([weak = std::weak_ptr<AppCore>(core_), status] {
        if (auto core = weak.lock())
            core->exit_requested(status);
    });
    if (!posted) {
        core_->cleanup();
        core_->port->terminate_process(status);
    }
}

void App::request_exit(ExitReason reason) const {
    bool posted = core_->port->post([weak = std::weak_ptr<AppCore>(core_), reason] {
        if (auto core = weak.lock())
            core->request_exit(reason);
    });
    // No loop to wait in: the process is ending already.
    if (!posted)
        exit(0);
}

void App::cleanup_before_exit() const {
    core_->cleanup();
}

std::expected<std::optional<std::string>, std::string> App::credential_get(
    const std::string& service, const std::string& user) const {
    return core_->port->credential_get(service, user);
}

std::expected<void, std::string> App::credential_set(const std::string& service,
                                                     const std::string& user,
                                                     const std::string& secret) const {
    return core_->port->credential_set(service, user, secret);
}

std::expected<void, std::string> App::credential_remove(const std::string& service,
                                                        const std::string& user) const {
    return core_->port->credential_remove(service, user);
}

void App::show_startup_failure(const std::string& title, const std::string& text) const {
    core_->port->show_startup_failure(title, text);
}

// Runs the port call on the event-loop thread and hands its result back, as the other toast calls
// and the notification settings do. tray_host_present(), open_url() and the credential calls go to
// the port directly on the caller's thread instead.
std::expected<bool, std::string> App::notifications_allowed() const {
    auto port = core_->port;
    return core_->on_ui<bool>([port] { return port->notifications_allowed(); });
}

std::expected<bool, std::string> App::toast_actions_available() const {
    auto port = core_->port;
    return core_->on_ui<bool>([port] { return port->toast_actions_available(); });
}

std::expected<std::string, std::string> App::show_toast(Toast toast) const {
    auto port = core_->port;
    return core_->on_ui<std::string>(
        [port, toast = std::move(toast)] { return port->show_toast(toast); });
}

std::expected<void, std::string> App::withdraw_toasts(std::vector<std::string> handles) const {
    auto port = core_->port;
    return core_->on_ui<void>(
        [port, handles = std::move(handles)] { return port->withdraw_toasts(handles); });
}

bool App::tray_host_present() const {
    return core_->port->tray_host_present();
}

std::expected<void, std::string> App::open_notification_settings() const {
    auto port = core_->port;
    return core_->on_ui<void>([port] { return port->open_notification_settings(); });
}

void App::set_toast_activation_handler(ToastActivationHandler handler) const {
    std::lock_guard lock(core_->toast_mutex);
    core_->toast_handler = std::move(handler);
}

std::expected<void, std::string> App::open_url(const std::string& url,
                                               std::optional<std::string> with) const {
    return core_->port->open_url(url, with);
}

bool App::modifier_held() const {
    auto port = core_->port;
    auto held = core_->on_ui<bool>(
        [port]() -> std::expected<bool, std::string> { return port->modifier_held(); });
    // A failure to reach the event-loop thread reads as no modifier held.
    return held.value_or(false);
}

std::optional<std::vector<std::string>> App::deep_link_current() const {
    std::lock_guard lock(core_->deep_link_mutex);
    return core_->deep_link_current;
}

bool App::deep_link_hand_over(const std::vector<std::string>& argv) const {
    return core_->deep_link_take(argv, true);
}

std::expected<void, std::string> App::start(RunEventHandler on_run_event) const {
    if (!core_->on_ui_thread())
        return std::unexpected(std::string("start() must run on the event-loop thread"));
    // The flag is set before the hook runs and is not reset, so a start whose hook failed cannot
    // be tried again on the same App.
    if (core_->started.exchange(true))
        return std::unexpected(std::string("already started"));
    // A handler passed here replaces the one given to the Builder; the two are not both called. It
    // is in place before the setup hook runs.
    if (on_run_event) {
        core_->run_handler = std::move(on_run_event);
    } else {
        core_->run_handler = core_->handlers.run_event;
    }
    App app = *this;
    if (core_->handlers.setup) {
        auto done = core_->handlers.setup(app);
        if (!done)
            return std::unexpected("Failed to setup app: " + done.error());
    }
    // Stays false when the hook has already run the exit clean-up, for example through
    // cleanup_before_exit().
    core_->serving = !core_->cleaned;
    // The kept calls are moved to a local first, so the loop does not walk a container that ipc()
    // might change. They are replayed after the hook, when the states it manages exist, and before
    // the ready event.
    auto early = std::move(core_->early_calls);
    core_->early_calls.clear();
    for (auto& call : early)
        core_->ipc(std::move(call));
    if (core_->run_handler)
        core_->run_handler(app, RunEvent{RunEvent::Kind::ready, std::nullopt});
    return {};
}

int App::run(RunEventHandler on_run_event) const {
    auto started = start(std::move(on_run_event));
    // After a failed start the loop is not entered and no exit event is sent; shutdown() still
    // releases what build() and the hook set up.
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        shutdown();
        return 1;
    }
    int status = core_->port->run_event_loop();
    // The clean-up also covers a loop that ended without exit(); if it has run already, this call
    // does nothing.
    core_->cleanup();
    if (core_->run_handler) {
        App app = *this;
        // Sent before shutdown(), so the handler can still look up managed states.
        core_->run_handler(app, RunEvent{RunEvent::Kind::exit, status});
    }
    // Work still running (a transfer the service does not answer) gives up when asked; what
    // does not within the bound is not waited for: the windows are gone, nothing may hold the
    // process.
    if (!core_->pool.shutdown_within(exit_work_limit)) {
        // The limit is in milliseconds and the division is whole: 5000 prints as 5, and 5500 would
        // too.
        std::fprintf(stderr, "%s: work still running %lld s after the end; ending without it\n",
                     context().identity.product_name.c_str(),
                     static_cast<long long>(exit_work_limit.count() / 1000));
        core_->port->terminate_process(status);
    }
    shutdown();
    return status;
}

// Tears down in dependency order: first the clean-up, then the pool, so that no task is still
// running when trays, windows and finally the states go. The exchange makes a second call return
// at once.
void App::shutdown() const {
    if (core_->shut_down.exchange(true))
        return;
    core_->cleanup();
    core_->pool.shutdown();
    // Trays and windows are released only on the event-loop thread; a call from another thread
    // skips this block and goes on to the states.
    if (core_->on_ui_thread()) {
        for (auto& [id, entry] : core_->trays)
            entry.tray->remove();
        core_->trays.clear();
        // Out of the map before they go: nothing a window does while it is destroyed may find
        // it there again.
        auto windows = std::move(core_->windows);
        core_->windows.clear();
        windows.clear();
        // Taken only after the windows are destroyed, so their destruction does not run under this
        // lock.
        std::lock_guard lock(core_->names_mutex);
        core_->tray_ids.clear();
        core_->window_labels.clear();
    }
    std::lock_guard lock(core_->states_mutex);
    // Ends the validity of pointers from state() unless the object is shared elsewhere.
    // Destructors run here with states_mutex held, so a managed type's destructor should not look
    // up or manage states.
    core_->states.clear();
}

void App::handle_ipc(IpcRequest request) const {
    core_->ipc(std::move(request));
}

}  // namespace talvor::fw
