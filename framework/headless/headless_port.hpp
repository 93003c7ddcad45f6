// The headless port: an in-process stand-in for the desktop that records everything the
// framework asks of it and lets tests inject states and failures. The event loop is manual:
// posted closures wait in a queue until run_until_idle() (or HeadlessHarness) runs them.
// Recorded state is guarded by one mutex, so tests may read it while runtime tasks work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/port.hpp"

namespace talvor::fw::headless {

// What several headless ports share, like processes of one user session: the single-instance
// registry. Ports built on the same desktop see each other.
//
// A start while the instance ends waits, as on a real desktop: until that program has gone (its
// loop has ended, or its port is destroyed) and then claims the instance, or until another start
// has claimed it meanwhile and then hands over to that one; at most `patience`, and withdrawn when
// the start itself is asked to end meanwhile. The wait blocks the thread that builds the App, so
// a test makes such a start on a thread of its own.
class HeadlessDesktop {
  public:
    // A running instance: hands a later start's command line over to it. One that is ending
    // takes none.
    struct Instance {
        std::uint64_t generation = 0;
        bool ending = false;
        std::function<void(std::vector<std::string> argv, std::string cwd,
                           std::optional<std::string> activation_token)>
            hand_over;
    };
    std::mutex mutex;
    std::condition_variable
        changed;  // an instance went or was claimed, or a start was asked to end
    std::map<std::string, std::weak_ptr<Instance>> instances;
    std::uint64_t claims = 0;
    std::chrono::milliseconds patience{std::chrono::seconds(120)};
};

struct WindowRecord {
    std::string label;
    WindowConfig config;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool destroyed = false;
    std::optional<bool> foreground;  // injected; unset means "focused and visible"
    PhysicalSize inner_size{};
    double scale_factor = 1.0;
    std::optional<Monitor> monitor = Monitor{{1920, 1080}, 1.0};
    FrameSize frame{16, 39};
    std::optional<RgbaImage> overlay;
    std::optional<std::uint64_t> badge_count;  // the launcher count; nullopt when hidden
    // The activation token the last set_focus presented the window with: the one a hand-over or
    // a toast's click carried, nullopt when it carried none.
    std::optional<std::string> activation_token;
    std::vector<std::string> scripts;
    std::vector<std::pair<std::string, Json>> events;  // delivered events with their payloads
    std::vector<KeyEvent> keys;
    std::optional<std::size_t> keys_accepted_limit;  // injected: accept only this many records
    std::vector<std::string> calls;                  // operation names in call order
    std::size_t page_reloads = 0;                    // pages loaded again after their process ended
    std::optional<PageStoppedMessage> page_stopped;  // the window's own message, while shown
    std::size_t keys_while_away = 0;  // injected: keys pressed while no page could take them
    // Injected: keys the window took are still on their way to the page, so events delivered
    // behind them wait (in `events_after_input`) until input_reached_page.
    bool input_on_its_way = false;
    std::vector<std::pair<std::string, Json>> events_after_input;
    std::set<std::string> failing;  // injected: these operations fail
};

struct TrayRecord {
    TraySpec spec;
    bool removed = false;
    std::set<std::string> failing;  // "set_icon", "set_tooltip", "set_label", "set_menu"
};

struct CredentialKey {
    std::string service;
    std::string user;
    auto operator<=>(const CredentialKey&) const = default;
};

class HeadlessPort : public Port {
  public:
    explicit HeadlessPort(std::shared_ptr<HeadlessDesktop> desktop = nullptr);
    ~HeadlessPort() override;

    // --- the manual event loop
    // Runs posted closures (including those posted while running) until the queue is empty;
    // answers how many ran.
    std::size_t run_until_idle();
    // Runs at most one closure; false when none was queued.
    bool run_one();
    std::size_t queued() const;
    // Drops every queued closure unrun (their waiters see the loop as ended).
    void drop_queue();
    bool loop_ended() const;
    std::optional<int> quit_status() const;
    std::optional<int> terminated_status() const;

    // --- things the user or the system does (each is posted like a real port would)
    void user_resize(const std::string& label, PhysicalSize inner);
    void user_close(const std::string& label);
    // Ctrl+Q pressed in the window, which reports it as it takes it, ahead of the keys on their
    // way to its page.
    void press_quit_keys(const std::string& label);
    void click_tray_item(const std::string& tray_id, const std::string& item_id);
    // A click on a toast; a desktop that prevents focus stealing hands a token with it.
    void activate_toast(const std::string& argument,
                        std::optional<std::string> activation_token = std::nullopt);
    // A host that shows tray icons comes or goes (reported like a real port's watcher would).
    void set_tray_host(bool present);
    // The driver of an automation session ends it.
    void end_automation();
    // A web view sends a command call; the answer arrives through the sink.
    void page_invoke(IpcRequest request);
    // The page process of the window's web view ends.
    void end_page(const std::string& label, PageEnd why = PageEnd::crashed);
    // The person chooses in a window whose page cannot answer (its message's buttons, Ctrl+Q).
    void choose(const std::string& label, PageChoice choice);
    // A signal (SIGTERM unless named), or the desktop's session manager's end of the session,
    // asks the program to end; the request carries the port clock's time.
    void request_end(ExitReason reason, int signal = SIGTERM);
    // The session manager says stop: it will not wait any longer.
    void session_stop();
    // Whether this start waits in build() for an instance that is ending.
    bool waiting_for_instance() const;
    // The keys on their way to the window's page have reached it: the events waiting behind them
    // are delivered, and later ones go at once.
    void input_reached_page(const std::string& label);
    // The window's page takes some of the keys on their way to it (reported like a real port).
    void page_takes_input(const std::string& label);

    // --- the clock of post_after: it moves only when a test moves it
    // Moves the clock on and posts every closure that has come due, in the order of their times.
    void advance_clock(std::chrono::milliseconds by);
    // Closures post_after holds that have not come due.
    std::size_t timers_waiting() const;
    // What the port told the desktop when the loop was asked to end: "session ready" when the
    // session manager had asked for the end, "leaving" otherwise; empty before.
    std::string farewell() const;

    // --- recorded state (copies)
    std::optional<WindowRecord> window(const std::string& label) const;
    std::optional<TrayRecord> tray(const std::string& id) const;
    // The toasts shown and not withdrawn since.
    std::vector<Toast> toasts() const;
    // Every handle show_toast answered, in order ("headless-toast-1", ...).
    std::vector<std::string> toast_handles() const;
    // The handles of earlier runs that withdraw_toasts was given, over all its calls.
    std::vector<std::string> withdrawn_handles() const;
    // How many times the shown toasts were withdrawn.
    std::size_t toasts_withdrawn() const;
    std::vector<std::pair<std::string, std::optional<std::string>>> opened_urls() const;
    std::optional<std::vector<std::string>> autostart_entry() const;  // args when enabled
    std::vector<std::string> registered_schemes() const;
    // The start-up failures shown: title and text.
    std::vector<std::pair<std::string, std::string>> startup_failures() const;
    std::size_t notification_settings_opened() const;
    std::map<CredentialKey, std::string> credentials() const;
    // Every event delivered to a page, in delivery order: window label, event, payload.
    std::vector<std::tuple<std::string, std::string, Json>> delivered_events() const;

    // --- injected states and failures
    void update_window(const std::string& label, const std::function<void(WindowRecord&)>& change);
    void set_notifications_allowed(bool allowed);
    void set_toast_actions_available(bool available);
    // The activation token the desktop gave this process's start (handed over when another
    // instance runs).
    void set_launch_activation_token(std::optional<std::string> token);
    void fail_notifications_allowed(std::optional<std::string> error);
    void fail_toasts(std::optional<std::string> error);
    void fail_withdraw_toasts(std::optional<std::string> error);
    void fail_notification_settings(std::optional<std::string> error);
    void set_modifier_held(bool held);
    // Credential operations ("get", "set", "remove") that the store refuses.
    void refuse_credentials(std::set<std::string> operations);
    // Credential operations wait for this before they answer, like a keyring that asks the user
    // to unlock it; an invalid future lets them through.
    void hold_credentials(std::shared_future<void> release);
    // Secrets longer than this are refused by set.
    void limit_secret_length(std::optional<std::size_t> limit);
    void fail_autostart(std::optional<std::string> error);
    void fail_open_url(std::optional<std::string> error);
    void fail_tray_creation(std::optional<std::string> error);
    void fail_window_creation(std::optional<std::string> error);

    // --- Port
    void attach(PortEvents& events) override;
    int run_event_loop() override;
    void quit_event_loop(int status) override;
    bool post(std::move_only_function<void()> task) override;
    bool post_after(std::chrono::milliseconds delay, std::move_only_function<void()> task) override;
    std::chrono::milliseconds now() const override;
    void terminate_process(int status) override;
    PortResult<std::unique_ptr<PortWindow>> create_window(const WindowConfig& config,
                                                          const WebViewSetup& setup) override;
    PortResult<std::unique_ptr<PortTray>> create_tray(const TraySpec& spec) override;
    PortResult<bool> notifications_allowed() override;
    PortResult<bool> toast_actions_available() override;
    PortResult<std::string> show_toast(const Toast& toast) override;
    PortResult<> open_notification_settings() override;
    PortResult<> withdraw_toasts(const std::vector<std::string>& handles) override;
    bool tray_host_present() override;
    PortResult<std::optional<std::string>> credential_get(const std::string& service,
                                                          const std::string& user) override;
    PortResult<> credential_set(const std::string& service, const std::string& user,
                                const std::string& secret) override;
    PortResult<> credential_remove(const std::string& service, const std::string& user) override;
    PortResult<> autostart_enable(const std::vector<std::string>& args) override;
    PortResult<> autostart_disable() override;
    PortResult<bool> autostart_is_enabled() override;
    PortResult<> open_url(const std::string& url, const std::optional<std::string>& with) override;
    bool modifier_held() override;
    PortResult<bool> claim_single_instance(const std::string& identifier,
                                           const std::vector<std::string>& argv,
                                           const std::string& cwd) override;
    void ending() override;
    PortResult<> register_url_schemes(const std::vector<std::string>& schemes) override;
    void show_startup_failure(const std::string& title, const std::string& text) override;

    struct State;

  private:
    // Stamps the request with the clock and posts it as a real port reports one.
    void send_end(EndRequest request);
    // The program's process is gone as far as later starts can tell.
    void let_instance_go();

    std::shared_ptr<State> state_;
};

}  // namespace talvor::fw::headless
