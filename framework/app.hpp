// The application model: Builder collects managed states, plug-ins and handlers and builds an
// App from a Context and a Port; App is the copyable handle every command, handler and service
// receives.
//
//   fw::Builder builder;
//   builder.manage<UpdateState>()
//       .plugin(fw::SingleInstancePlugin{on_second_instance})
//       .plugin(fw::DeepLinkPlugin{}).plugin(fw::OpenerPlugin{})
//       .plugin(fw::NotificationPlugin{}).plugin(fw::AutostartPlugin{{"--autostart"}})
//       .invoke_handler(dispatch_command).setup(setup_app).on_window_event(on_window_event)
//       .args(argv, cwd);
//   auto app = builder.build(std::move(context), port);   // window "main" exists afterwards
//   if (!app) ...                                          // handed over, or an error
//   return app->run(on_run_event);                         // setup hook, loop, exit status
//
// Threads: the thread that calls build() is the event-loop thread. It runs the start-up hook,
// every event handler and the command handler. post_to_ui and emit work from any thread;
// spawn runs work on a small fixed pool (tasks may block on I/O).
//
// Framework and plug-in commands the page may call (checked against the capabilities):
//   plugin:window|minimize  toggle_maximize  close  start_dragging  is_maximized
//   plugin:app|version  name  identifier
//   plugin:autostart|enable  disable  is_enabled
//   plugin:deep-link|get_current
//   plugin:webview|take_restart  (null, or {reason, keysLost} once after the page was loaded
//                                 again because its process ended)
//   plugin:webview|exit_ready    (null: the page has saved what it holds, see request_exit)
//   plugin:opener|open_url {url, with?}
// Events the framework sends: "deep-link://new-url" (list of addresses), "talvor://resize"
// ({width, height} physical pixels, to the resized window's page), "talvor://quit-keys" (null, to
// the page of the window where Ctrl+Q was pressed, at once, while the keys typed before it may
// still be on their way to it; the key itself follows them), "talvor://exit-requested"
// ({reason: "quit" | "signal" | "session"}, see request_exit).
//
// A window whose page process ends gets its page loaded again at once; when it has ended three
// times within a minute, the window shows its own message with Reload and Quit instead (Quit, like
// Ctrl+Q while no page answers, is exit(0)).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/context.hpp"
#include "framework/events.hpp"
#include "framework/invocation.hpp"
#include "framework/json.hpp"
#include "framework/port.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"

namespace talvor::fw {

class App;

namespace detail {
struct AppCore;
// The framework's own commands reach the application's insides through this.
AppCore& core_of(const App& app);
std::string demangled_name(const std::type_info& type);
}  // namespace detail

// Handles the application's own commands. Returns false (without having answered or moved the
// invocation) for a name it does not know; the bridge then answers "Command {name} not found".
// Otherwise it answers now or later (it may move the invocation into a spawned task).
using CommandHandler = std::function<bool(App&, Invocation&)>;
using SetupHook = std::function<std::expected<void, std::string>(App&)>;
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
using SecondInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& argv, const std::string& cwd)>;
using ToastActivationHandler = std::function<void(App&, const std::string& argument)>;
using Task = std::move_only_function<void()>;

// How long an exit waits for the pages to save what they hold (App::request_exit): as long as
// they make progress (take the keys on their way to them, call commands), but no longer than
// exit_idle_limit without any, and no longer than the reason's outer bound in all. A desktop that
// ends the session gives its programs its own while (and says so when it will not wait longer).
inline constexpr std::chrono::milliseconds exit_idle_limit{3000};
constexpr std::chrono::milliseconds exit_outer_limit(ExitReason reason) {
    return reason == ExitReason::session ? std::chrono::milliseconds{60'000}
                                         : std::chrono::milliseconds{20'000};
}
// Signals of one end come together: a log-out sends SIGTERM and SIGHUP at once, a terminal that
// dies hangs up a moment later. Only the same signal again this long after its first arrival (a
// second Ctrl+C) means "now"; so does the session manager's stop.
inline constexpr std::chrono::milliseconds end_repeat_gap{1000};
// How long run() waits, once the loop has ended, for work still running on the runtime (which
// is asked to stop) before the process ends without it.
inline constexpr std::chrono::milliseconds exit_work_limit{5000};

// A later start of the program hands its argv and working directory to the first one, which
// calls on_second_instance on its event-loop thread; the later process's build() answers
// BuildFailure::handed_over before any window exists.
struct SingleInstancePlugin {
    SecondInstanceHandler on_second_instance;
};
// Schemes come from context.plugins["deep-link"]["desktop"]["schemes"]. Keeps the address the
// process was started with (argv holding exactly one argument after the program path, of a
// configured scheme) as the current deep link, and does the same for a handed-over argv,
// announcing it with "deep-link://new-url".
struct DeepLinkPlugin {};
// open_url for the page, within the capabilities' URL scope; the link-click script is part of
// the runtime script when enabled.
struct OpenerPlugin {
    bool open_links_on_click = true;
};
struct NotificationPlugin {};
// Registers start at log-in with these arguments.
struct AutostartPlugin {
    std::vector<std::string> args;
};

struct BuildFailure {
    enum class Kind { error, handed_over };
    Kind kind = Kind::error;
    std::string message;
};

class App {
  public:
    // --- managed state: one value per type, looked up by type, alive until the App ends.
    // Answers false (and keeps the old value) when T is already managed.
    template <class T, class... Args>
    bool manage(Args&&... args) const {
        return insert_state(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
    }
    template <class T>
    bool manage_shared(std::shared_ptr<T> value) const {
        return insert_state(typeid(T), std::move(value));
    }
    // Fails with "state() called before manage() for {type name}".
    template <class T>
    std::expected<T*, std::string> state() const {
        if (void* found = find_state(typeid(T)))
            return static_cast<T*>(found);
        return std::unexpected("state() called before manage() for " +
                               detail::demangled_name(typeid(T)));
    }
    template <class T>
    T* try_state() const {
        return static_cast<T*>(find_state(typeid(T)));
    }

    // --- configuration
    const Context& context() const;
    const std::string& version() const { return context().identity.version; }
    const std::string& identifier() const { return context().identity.identifier; }
    const std::optional<RgbaImage>& default_window_icon() const { return context().icon; }
    // The process's command line (program path first) and working directory.
    const std::vector<std::string>& args() const;
    const std::string& cwd() const;
    // $XDG_DATA_HOME/{identifier} and $XDG_CACHE_HOME/{identifier} (home defaults); not created.
    std::expected<std::filesystem::path, std::string> app_data_dir() const;
    std::expected<std::filesystem::path, std::string> app_local_data_dir() const;

    // --- windows and tray
    std::optional<Window> window(std::string_view label) const;
    std::vector<Window> windows() const;
    std::optional<TrayIcon> tray_by_id(std::string_view id) const;
    // Event-loop thread (or carried there). Fails on an invalid icon or a port failure.
    std::expected<TrayIcon, std::string> create_tray(TrayIconSpec spec) const;

    // --- threads
    bool on_ui_thread() const;
    // Any thread; closures run on the event-loop thread in posting order. Fails once the loop
    // has ended (the closure is dropped unrun).
    std::expected<void, std::string> post_to_ui(Task task) const;
    // Runs the task on the runtime's pool. Fails after shut-down.
    std::expected<void, std::string> spawn(Task task) const;
    // Sends an event to every window's page; any thread. Fails once the loop has ended.
    std::expected<void, std::string> emit(std::string_view event, const Json& payload) const;
    // The same with the payload already written as one JSON value, which goes out unchanged
    // (members keep the order they were written in).
    std::expected<void, std::string> emit_json_text(std::string_view event,
                                                    std::string payload) const;

    // --- exit
    // Asks the loop to end with the status: the run callback sees exit_requested, then the
    // framework's exit clean-up runs and run() answers the status. If the request cannot reach
    // the loop, the clean-up runs here and the process ends at once.
    void exit(int status) const;
    // Ends the program as exit(0) does once its pages have kept what the person typed: the run
    // callback sees exit_started, the windows are hidden and the tray icons go (the person sees
    // the program end); each window lets every key it took reach its page, then each page that
    // answers commands gets "talvor://exit-requested" with {"reason"} and saves its drafts. The
    // exit goes on when every such page has invoked "plugin:webview|exit_ready" or its process
    // has ended, or when the wait is over (see exit_idle_limit). Any thread. While it waits,
    // nothing shows a window (a later start waits for the end, see Port::ending), and a further
    // request changes nothing; requests from outside come from the port (PortEvents::
    // end_requested), where only a deliberate repeat ends the program at once (end_repeat_gap).
    void request_exit(ExitReason reason) const;
    // Takes tray icons off the panel and stops accepting commands; runs once, later calls do
    // nothing. Used by exit and by an installer that is about to end the process itself.
    void cleanup_before_exit() const;

    // --- facilities (any thread unless noted)
    std::expected<std::optional<std::string>, std::string> credential_get(
        const std::string& service, const std::string& user) const;
    std::expected<void, std::string> credential_set(const std::string& service,
                                                    const std::string& user,
                                                    const std::string& secret) const;
    // A missing entry counts as removed.
    std::expected<void, std::string> credential_remove(const std::string& service,
                                                       const std::string& user) const;
    std::expected<bool, std::string> notifications_allowed() const;
    // Shows why the program cannot start and waits until the user has read it; event-loop
    // thread, for a start-up hook that is about to fail.
    void show_startup_failure(const std::string& title, const std::string& text) const;
    // Whether a click on a toast reaches the program.
    std::expected<bool, std::string> toast_actions_available() const;
    // Answers the toast's handle (see Port::show_toast).
    std::expected<std::string, std::string> show_toast(Toast toast) const;
    // Takes every toast this process has shown off the screen and out of the desktop's list,
    // and those of the handles given (shown by earlier runs).
    std::expected<void, std::string> withdraw_toasts(std::vector<std::string> handles = {}) const;
    // Whether the desktop shows tray icons now; changes arrive as RunEvent::tray_host_changed.
    bool tray_host_present() const;
    std::expected<void, std::string> open_notification_settings() const;
    // Called on the event-loop thread when a toast (or its button) is activated. nullptr
    // removes the handler; an activation that arrives while none is set is dropped.
    void set_toast_activation_handler(ToastActivationHandler handler) const;
    // Opens with the system handler; no scope applies to the program's own calls.
    std::expected<void, std::string> open_url(const std::string& url,
                                              std::optional<std::string> with = std::nullopt) const;
    // Event-loop thread: any of Ctrl, Shift, Alt or Super held.
    bool modifier_held() const;
    // The deep-link plug-in's current address list (nullopt before any).
    std::optional<std::vector<std::string>> deep_link_current() const;
    // Hands a command line to the deep-link plug-in; false when it is not registered.
    bool deep_link_hand_over(const std::vector<std::string>& argv) const;

    // --- lifecycle
    // Event-loop thread: runs the start-up hook, then the ready run event. A hook error is
    // answered as "Failed to setup app: {error}".
    std::expected<void, std::string> start(RunEventHandler on_run_event = nullptr) const;
    // start(), the event loop, then the exit run event and shut-down; answers the exit status
    // (1 after a failed start, whose message went to standard error). Work that runs on past
    // exit_work_limit after the loop has ended ends with the process (Port::terminate_process).
    int run(RunEventHandler on_run_event = nullptr) const;
    // Stops the runtime (waits for running tasks, drops queued ones) and releases windows and
    // trays. run() does it; tests that only start() call it (the harness does).
    void shutdown() const;

    // Delivers a command call as a web view would; the port calls this for every IPC request.
    void handle_ipc(IpcRequest request) const;

    App(const App&) = default;
    App& operator=(const App&) = default;

  private:
    friend class Builder;
    friend class Window;
    friend class TrayIcon;
    friend struct detail::AppCore;
    friend detail::AppCore& detail::core_of(const App& app);
    explicit App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

    bool insert_state(std::type_index type, std::shared_ptr<void> value) const;
    void* find_state(std::type_index type) const;

    std::shared_ptr<detail::AppCore> core_;
};

class Builder {
  public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;

    template <class T, class... Args>
    Builder& manage(Args&&... args) {
        add_state(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
        return *this;
    }
    template <class T>
    Builder& manage_shared(std::shared_ptr<T> value) {
        add_state(typeid(T), std::move(value));
        return *this;
    }

    Builder& plugin(SingleInstancePlugin plugin);
    Builder& plugin(DeepLinkPlugin plugin);
    Builder& plugin(OpenerPlugin plugin);
    Builder& plugin(NotificationPlugin plugin);
    Builder& plugin(AutostartPlugin plugin);

    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);
    Builder& on_window_event(WindowEventHandler handler);
    Builder& on_run_event(RunEventHandler handler);
    // The process's command line (program path first) and working directory.
    Builder& args(std::vector<std::string> argv, std::string cwd);
    // Threads of the asynchronous runtime (default 4).
    Builder& worker_threads(std::size_t count);
    // The texts of the message a window shows in place of a page that keeps ending (by default
    // plain English with the product name).
    Builder& page_stopped_message(PageStoppedMessage message);

    // Claims the single instance (if registered), takes the deep link from the command line,
    // registers the deep-link schemes, creates the configured window (hidden when the entry
    // says so) and attaches the port. The calling thread becomes the event-loop thread.
    std::expected<App, BuildFailure> build(Context context, std::shared_ptr<Port> port);

  private:
    void add_state(std::type_index type, std::shared_ptr<void> value);
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace talvor::fw
