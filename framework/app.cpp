// App, Builder and the framework's own command handling: the bridge's checks, the plug-in
// commands, window events, the exit path and the single-instance and deep-link hand-over.
#include "framework/app.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

#include "framework/app_core.hpp"
#include "framework/args.hpp"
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
    std::string text = payload.dump();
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
        std::lock_guard lock(names_mutex);
        window_labels.erase(label);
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
    if (!plugins.single_instance || !plugins.single_instance->on_second_instance)
        return;
    App app = handle();
    plugins.single_instance->on_second_instance(app, args, dir);
}

std::optional<AssetResponse> AppCore::serve(std::string_view path) {
    return serve_embedded(context.assets, path, context.csp);
}

void AppCore::exit_requested(int status) {
    if (run_handler) {
        App app = handle();
        run_handler(app, RunEvent{RunEvent::Kind::exit_requested, status});
    }
    cleanup();
    port->quit_event_loop(status);
}

void AppCore::cleanup() {
    if (cleaned.exchange(true))
        return;
    serving = false;
    auto remove_trays = [weak = weak_from_this()] {
        auto core = weak.lock();
        if (!core)
            return;
        for (auto& [id, entry] : core->trays)
            entry.tray->remove();
        core->trays.clear();
        std::lock_guard lock(core->names_mutex);
        core->tray_ids.clear();
    };
    if (on_ui_thread()) {
        remove_trays();
    } else {
        (void)port->post(remove_trays);
    }
}

}  // namespace detail

using detail::AppCore;

// ---------------------------------------------------------------- App

bool App::insert_state(std::type_index type, std::shared_ptr<void> value) const {
    std::lock_guard lock(core_->states_mutex);
    return core_->states.emplace(type, std::move(value)).second;
}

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
std::expected<std::filesystem::path, std::string> xdg_dir(const char* variable,
                                                          const char* fallback,
                                                          const std::string& identifier) {
    const char* set = std::getenv(variable);
    std::filesystem::path base;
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

std::expected<TrayIcon, std::string> App::create_tray(TrayIconSpec spec) const {
    auto core = core_;
    auto made = core->on_ui<void>(
        [core, spec = std::move(spec)]() mutable -> std::expected<void, std::string> {
            if (core->cleaned)
                return std::unexpected(std::string("the application is exiting"));
            if (!spec.icon.valid())
                return std::unexpected(std::string("invalid tray icon image"));
            if (core->trays.contains(spec.id))
                return std::unexpected("tray icon " + spec.id + " already exists");
            auto tray = core->port->create_tray(
                TraySpec{spec.id, std::move(spec.icon), spec.tooltip, spec.label, spec.menu});
            if (!tray)
                return std::unexpected(tray.error());
            core->trays[spec.id] = {std::move(*tray), std::move(spec.on_menu)};
            std::lock_guard lock(core->names_mutex);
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

void App::exit(int status) const {
    if (core_->exit_pending.exchange(true))
        return;
    bool posted = core_->port->post([weak = std::weak_ptr<AppCore>(core_), status] {
        if (auto core = weak.lock())
            core->exit_requested(status);
    });
    if (!posted) {
        core_->cleanup();
        core_->port->terminate_process(status);
    }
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

std::expected<bool, std::string> App::notifications_allowed() const {
    auto port = core_->port;
    return core_->on_ui<bool>([port] { return port->notifications_allowed(); });
}

std::expected<void, std::string> App::show_toast(Toast toast) const {
    auto port = core_->port;
    return core_->on_ui<void>([port, toast = std::move(toast)] { return port->show_toast(toast); });
}

std::expected<void, std::string> App::withdraw_toasts() const {
    auto port = core_->port;
    return core_->on_ui<void>([port] { return port->withdraw_toasts(); });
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
    if (core_->started.exchange(true))
        return std::unexpected(std::string("already started"));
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
    core_->serving = !core_->cleaned;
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
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        shutdown();
        return 1;
    }
    int status = core_->port->run_event_loop();
    core_->cleanup();
    if (core_->run_handler) {
        App app = *this;
        core_->run_handler(app, RunEvent{RunEvent::Kind::exit, status});
    }
    shutdown();
    return status;
}

void App::shutdown() const {
    if (core_->shut_down.exchange(true))
        return;
    core_->cleanup();
    core_->pool.shutdown();
    if (core_->on_ui_thread()) {
        for (auto& [id, entry] : core_->trays)
            entry.tray->remove();
        core_->trays.clear();
        core_->windows.clear();
        std::lock_guard lock(core_->names_mutex);
        core_->tray_ids.clear();
        core_->window_labels.clear();
    }
    std::lock_guard lock(core_->states_mutex);
    core_->states.clear();
}

void App::handle_ipc(IpcRequest request) const {
    core_->ipc(std::move(request));
}

// ---------------------------------------------------------------- Window

namespace {
template <class R>
std::expected<R, std::string> gone() {
    return std::unexpected(std::string("the application has ended"));
}
}  // namespace

#define TALVOR_WINDOW_CALL(R, body) \
    auto core = core_.lock();       \
    if (!core)                      \
        return gone<R>();           \
    return core->with_window<R>(    \
        label_, [&, core ](PortWindow & w) mutable -> std::expected<R, std::string> body)

App Window::app() const {
    return App(core_.lock());
}
WindowResult<> Window::show() const {
    TALVOR_WINDOW_CALL(void, { return w.show(); });
}
WindowResult<> Window::hide() const {
    TALVOR_WINDOW_CALL(void, { return w.hide(); });
}
WindowResult<> Window::minimize() const {
    TALVOR_WINDOW_CALL(void, { return w.minimize(); });
}
WindowResult<> Window::unminimize() const {
    TALVOR_WINDOW_CALL(void, { return w.unminimize(); });
}
WindowResult<> Window::maximize() const {
    TALVOR_WINDOW_CALL(void, { return w.maximize(); });
}
WindowResult<> Window::unmaximize() const {
    TALVOR_WINDOW_CALL(void, { return w.unmaximize(); });
}
WindowResult<bool> Window::toggle_maximize() const {
    TALVOR_WINDOW_CALL(bool, {
        auto maximized = w.is_maximized();
        if (!maximized)
            return std::unexpected(maximized.error());
        auto done = *maximized ? w.unmaximize() : w.maximize();
        if (!done)
            return std::unexpected(done.error());
        return w.is_maximized();
    });
}
WindowResult<> Window::set_focus() const {
    TALVOR_WINDOW_CALL(void, { return w.set_focus(); });
}
WindowResult<> Window::center() const {
    TALVOR_WINDOW_CALL(void, { return w.center(); });
}
WindowResult<> Window::start_dragging() const {
    TALVOR_WINDOW_CALL(void, { return w.start_dragging(); });
}
WindowResult<> Window::set_size(PhysicalSize outer) const {
    TALVOR_WINDOW_CALL(void, { return w.set_outer_size(outer); });
}
WindowResult<> Window::close() const {
    std::string label = label_;
    TALVOR_WINDOW_CALL(void, {
        (void)w;
        core->request_close(label);
        return {};
    });
}
WindowResult<> Window::destroy() const {
    TALVOR_WINDOW_CALL(void, {
        w.destroy();
        return {};
    });
}
WindowResult<bool> Window::is_visible() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_visible(); });
}
WindowResult<bool> Window::is_minimized() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_minimized(); });
}
WindowResult<bool> Window::is_maximized() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_maximized(); });
}
WindowResult<bool> Window::is_focused() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_focused(); });
}
WindowResult<bool> Window::is_active() const {
    TALVOR_WINDOW_CALL(bool, { return w.is_active(); });
}
WindowResult<PhysicalSize> Window::inner_size() const {
    TALVOR_WINDOW_CALL(PhysicalSize, { return w.inner_size(); });
}
WindowResult<double> Window::scale_factor() const {
    TALVOR_WINDOW_CALL(double, { return w.scale_factor(); });
}
WindowResult<std::optional<Monitor>> Window::current_monitor() const {
    TALVOR_WINDOW_CALL(std::optional<Monitor>, { return w.current_monitor(); });
}
WindowResult<FrameSize> Window::outer_frame() const {
    TALVOR_WINDOW_CALL(FrameSize, { return w.outer_frame(); });
}
WindowResult<> Window::set_overlay_icon(std::optional<RgbaImage> icon) const {
    if (icon && !icon->valid())
        return std::unexpected(std::string("invalid overlay icon image"));
    TALVOR_WINDOW_CALL(void, { return w.set_overlay_icon(icon); });
}
WindowResult<> Window::set_badge_count(std::optional<std::uint64_t> count) const {
    TALVOR_WINDOW_CALL(void, { return w.set_badge_count(count); });
}
WindowResult<> Window::evaluate_script(std::string script) const {
    TALVOR_WINDOW_CALL(void, { return w.evaluate_script(script); });
}
WindowResult<> Window::emit(std::string_view event, const Json& payload) const {
    auto core = core_.lock();
    if (!core)
        return gone<void>();
    {
        std::lock_guard lock(core->names_mutex);
        if (!core->window_labels.contains(label_))
            return std::unexpected("window " + label_ + " not found");
    }
    return core->emit_to(label_, std::string(event), payload);
}
WindowResult<std::size_t> Window::send_keys(std::vector<KeyEvent> keys) const {
    TALVOR_WINDOW_CALL(std::size_t, { return w.send_keys(keys); });
}

#undef TALVOR_WINDOW_CALL

// ---------------------------------------------------------------- TrayIcon

#define TALVOR_TRAY_CALL(body) \
    auto core = core_.lock();  \
    if (!core)                 \
        return gone<void>();   \
    return core->with_tray<void>(id_, [&](PortTray & t) -> std::expected<void, std::string> body)

std::expected<void, std::string> TrayIcon::set_icon(RgbaImage icon) const {
    if (!icon.valid())
        return std::unexpected(std::string("invalid tray icon image"));
    TALVOR_TRAY_CALL({ return t.set_icon(icon); });
}
std::expected<void, std::string> TrayIcon::set_tooltip(std::string tooltip) const {
    TALVOR_TRAY_CALL({ return t.set_tooltip(tooltip); });
}
std::expected<void, std::string> TrayIcon::set_label(std::string label) const {
    TALVOR_TRAY_CALL({ return t.set_label(label); });
}
std::expected<void, std::string> TrayIcon::set_menu(std::vector<MenuItem> menu) const {
    TALVOR_TRAY_CALL({ return t.set_menu(menu); });
}

#undef TALVOR_TRAY_CALL

// ---------------------------------------------------------------- Builder

struct Builder::Parts {
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states;
    detail::Plugins plugins;
    detail::Handlers handlers;
    std::vector<std::string> argv;
    std::string cwd;
    std::size_t threads = 4;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

void Builder::add_state(std::type_index type, std::shared_ptr<void> value) {
    for (const auto& [known, _] : parts_->states)
        if (known == type)
            return;  // the first value of a type stays, as App::manage does
    parts_->states.emplace_back(type, std::move(value));
}

Builder& Builder::plugin(SingleInstancePlugin p) {
    return parts_->plugins.single_instance = std::move(p), *this;
}
Builder& Builder::plugin(DeepLinkPlugin p) {
    return parts_->plugins.deep_link = p, *this;
}
Builder& Builder::plugin(OpenerPlugin p) {
    return parts_->plugins.opener = p, *this;
}
Builder& Builder::plugin(NotificationPlugin p) {
    return parts_->plugins.notification = p, *this;
}
Builder& Builder::plugin(AutostartPlugin p) {
    return parts_->plugins.autostart = std::move(p), *this;
}
Builder& Builder::invoke_handler(CommandHandler h) {
    return parts_->handlers.command = std::move(h), *this;
}
Builder& Builder::setup(SetupHook h) {
    return parts_->handlers.setup = std::move(h), *this;
}
Builder& Builder::on_window_event(WindowEventHandler h) {
    return parts_->handlers.window_event = std::move(h), *this;
}
Builder& Builder::on_run_event(RunEventHandler h) {
    return parts_->handlers.run_event = std::move(h), *this;
}
Builder& Builder::args(std::vector<std::string> argv, std::string cwd) {
    parts_->argv = std::move(argv);
    parts_->cwd = std::move(cwd);
    return *this;
}
Builder& Builder::worker_threads(std::size_t count) {
    return parts_->threads = count, *this;
}

std::expected<App, BuildFailure> Builder::build(Context context, std::shared_ptr<Port> port) {
    if (!port)
        return std::unexpected(BuildFailure{BuildFailure::Kind::error, "no port"});
    if (!parts_)
        return std::unexpected(BuildFailure{BuildFailure::Kind::error, "builder used"});
    auto parts = std::move(parts_);
    parts_ = std::make_unique<Parts>();

    if (parts->plugins.single_instance) {
        auto first =
            port->claim_single_instance(context.identity.identifier, parts->argv, parts->cwd);
        if (!first)
            return std::unexpected(
                BuildFailure{BuildFailure::Kind::error, "single instance: " + first.error()});
        if (!*first)
            return std::unexpected(BuildFailure{BuildFailure::Kind::handed_over,
                                                "handed over to the running instance"});
    }

    auto core = std::make_shared<AppCore>(std::move(context), port, std::move(parts->plugins),
                                          std::move(parts->handlers), std::move(parts->argv),
                                          std::move(parts->cwd), parts->threads);
    for (auto& [type, value] : parts->states)
        core->states.emplace(type, std::move(value));
    port->attach(*core);

    if (core->plugins.deep_link) {
        // A desktop that refuses the handler entry must not stop the program from starting.
        (void)port->register_url_schemes(core->deep_link_schemes);
        core->deep_link_take(core->argv, false);
    }
    if (auto made = core->create_main_window(); !made) {
        App(core).shutdown();
        return std::unexpected(BuildFailure{BuildFailure::Kind::error, made.error()});
    }
    return App(core);
}

}  // namespace talvor::fw
