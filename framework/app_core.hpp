// The shared state behind App, Window and TrayIcon handles (internal to the framework).
#pragma once

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <typeindex>
#include <unordered_map>

#include "framework/app.hpp"
#include "framework/permissions.hpp"
#include "framework/task_pool.hpp"

namespace talvor::fw::detail {

inline constexpr std::string_view loop_ended_text = "the event loop is not running";
inline constexpr std::string_view exit_requested_event = "talvor://exit-requested";

struct Plugins {
    std::optional<SingleInstancePlugin> single_instance;
    std::optional<DeepLinkPlugin> deep_link;
    std::optional<OpenerPlugin> opener;
    std::optional<NotificationPlugin> notification;
    std::optional<AutostartPlugin> autostart;
};

struct Handlers {
    CommandHandler command;
    SetupHook setup;
    WindowEventHandler window_event;
    RunEventHandler run_event;
};

struct AppCore final : PortEvents, std::enable_shared_from_this<AppCore> {
    AppCore(Context context, std::shared_ptr<Port> port, Plugins plugins, Handlers handlers,
            std::vector<std::string> argv, std::string cwd, std::size_t threads);

    App handle() { return App(shared_from_this()); }
    Window window_handle(std::string label) { return Window(weak_from_this(), std::move(label)); }
    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread; }

    // Runs fn on the event-loop thread and waits for its answer; at once when already there.
    template <class R>
    std::expected<R, std::string> on_ui(
        std::move_only_function<std::expected<R, std::string>()> fn) {
        if (on_ui_thread())
            return fn();
        std::promise<std::expected<R, std::string>> promise;
        auto answer = promise.get_future();
        bool posted = port->post([promise = std::move(promise), fn = std::move(fn)]() mutable {
            promise.set_value(fn());
        });
        if (!posted)
            return std::unexpected(std::string(loop_ended_text));
        try {
            return answer.get();
        } catch (const std::future_error&) {  // dropped unrun when the loop ended
            return std::unexpected(std::string(loop_ended_text));
        }
    }

    template <class R>
    std::expected<R, std::string> with_window(
        const std::string& label,
        std::move_only_function<std::expected<R, std::string>(PortWindow&)> fn) {
        return on_ui<R>(
            [this, label, fn = std::move(fn)]() mutable -> std::expected<R, std::string> {
                auto found = windows.find(label);
                if (found == windows.end())
                    return std::unexpected("window " + label + " not found");
                return fn(*found->second);
            });
    }

    template <class R>
    std::expected<R, std::string> with_tray(
        const std::string& id,
        std::move_only_function<std::expected<R, std::string>(PortTray&)> fn) {
        return on_ui<R>([this, id, fn = std::move(fn)]() mutable -> std::expected<R, std::string> {
            auto found = trays.find(id);
            if (found == trays.end())
                return std::unexpected("tray icon " + id + " not found");
            return fn(*found->second.tray);
        });
    }

    std::expected<void, std::string> emit_to(std::optional<std::string> label, std::string event,
                                             const Json& payload);
    std::expected<void, std::string> emit_text_to(std::optional<std::string> label,
                                                  std::string event, std::string text);
    void request_close(const std::string& label);
    void exit_requested(int status);
    // App::request_exit on the event-loop thread, and its end: a page that answered, or the wait
    // over.
    void request_exit(ExitReason reason);
    // The program has begun to end: nothing of the desktop's (a later start, a notification's
    // click, a tray host) is heard any more.
    bool ending() const { return exit_pending || cleaned; }
    void page_ready_to_exit(const std::string& label);
    // While an exit waits: a page it waits for showed progress; the wait's next look at the time.
    void exit_progress(const std::string& label);
    void watch_exit();
    void exit_watch_due();
    void finish_exit(int status);
    // An exit nothing is to wait for any more (the person's Quit where no page answers, a driver
    // gone): it ends a wait in progress, or goes as exit(status) does.
    void exit_now(int status);
    void cleanup();
    // Event-loop thread: takes every tray icon off the panel.
    void remove_trays();
    void serve_call(IpcRequest request);
    bool deep_link_take(const std::vector<std::string>& argv, bool announce);
    std::expected<void, std::string> create_main_window();

    // PortEvents
    void window_event(const std::string& label, WindowEvent& event) override;
    void ipc(IpcRequest request) override;
    void tray_menu(const TrayMenuEvent& event) override;
    void toast_activated(const std::string& argument) override;
    void second_instance(std::vector<std::string> argv, std::string cwd) override;
    void tray_host_changed(bool present) override;
    void automation_ended() override;
    void page_ended(const std::string& label, PageEnd why) override;
    void page_choice(const std::string& label, PageChoice choice) override;
    void end_requested(const EndRequest& request) override;
    void page_progress(const std::string& label) override;
    std::optional<AssetResponse> serve(std::string_view path) override;

    // The page's word on how it came to be loaded again, taken once: null, or the reason its
    // process ended and how many keys were pressed while no page could take them.
    Json take_page_restart(const std::string& label);

    const Context context;
    const Acl acl;
    const std::shared_ptr<Port> port;
    const Plugins plugins;
    const Handlers handlers;
    const std::vector<std::string> argv;
    const std::string cwd;
    const std::thread::id ui_thread;
    std::vector<std::string> deep_link_schemes;

    std::mutex states_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;

    // Owned by the event-loop thread.
    std::map<std::string, std::unique_ptr<PortWindow>> windows;
    struct TrayEntry {
        std::unique_ptr<PortTray> tray;
        std::function<void(App&, const TrayMenuEvent&)> on_menu;
    };
    std::map<std::string, TrayEntry> trays;
    std::vector<IpcRequest> early_calls;  // arrived before the start-up hook finished
    PageStoppedMessage page_stopped_message;
    std::map<std::string, PageRestarts> page_restarts;
    // Why each window's page was last loaded again, until the new page asks.
    std::map<std::string, PageEnd> restart_notices;
    // Windows whose page process ended and whose page has not called since.
    std::set<std::string> lost_pages;
    // Windows whose page has called since it was last lost: they can answer an event.
    std::set<std::string> live_pages;
    // While an exit waits for pages to save: the windows it still waits for, since when it waits,
    // the last progress of one of them, and how long it may wait in all (port clock).
    std::optional<std::set<std::string>> exit_awaiting;
    std::chrono::milliseconds exit_began{};
    std::chrono::milliseconds exit_last_progress{};
    std::chrono::milliseconds exit_bound{};
    // The signals this end has heard, each with when it first came (see end_repeat_gap).
    std::map<int, std::chrono::milliseconds> end_signals_heard;
    RunEventHandler run_handler;

    // Readable from any thread.
    mutable std::mutex names_mutex;
    std::set<std::string> window_labels;
    std::set<std::string> tray_ids;

    std::mutex toast_mutex;
    ToastActivationHandler toast_handler;

    std::mutex deep_link_mutex;
    std::optional<std::vector<std::string>> deep_link_current;

    TaskPool pool;
    std::atomic<bool> started{false};
    std::atomic<bool> serving{false};
    std::atomic<bool> cleaned{false};
    std::atomic<bool> exit_pending{false};
    std::atomic<bool> shut_down{false};
};

}  // namespace talvor::fw::detail
