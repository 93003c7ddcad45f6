// The port interface: what the framework needs of the platform (GTK on Linux, the headless
// recorder in tests). One Port per process; the framework calls it on the event-loop thread
// unless a method says otherwise, and the port calls back through PortEvents on that thread.
// Every fallible call answers std::expected with a short error text; the framework's callers
// map it to their own error codes.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.hpp"
#include "framework/embedded_assets.hpp"
#include "framework/events.hpp"
#include "framework/image.hpp"
#include "framework/invocation.hpp"
#include "framework/page_restarts.hpp"

namespace talvor::fw {

template <class T = void>
using PortResult = std::expected<T, std::string>;

struct Monitor {
    PhysicalSize size;  // physical pixels
    double scale_factor = 1.0;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// What the window system adds around the inner (web view) area, in physical pixels:
// outer size = inner size + frame.
struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// One synthesised key record. Virtual-key numbering: 0x11 Ctrl, 0x41..0x5A letters.
struct KeyEvent {
    std::uint16_t virtual_key = 0;
    bool key_up = false;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// A desktop notification; activating it (or its one button) hands `argument` back through
// PortEvents::toast_activated.
struct Toast {
    std::string title;
    std::string body;
    std::string button;
    std::string argument;
    friend bool operator==(const Toast&, const Toast&) = default;
};

// A command call as the web view sent it: POST ipc://localhost/{command}.
struct IpcRequest {
    std::string window_label;
    std::string origin;  // the calling page's origin, e.g. "talvor://localhost"
    std::string command;
    std::string body;
    bool bytes = false;  // application/octet-stream instead of JSON text
    AnswerSink answer;   // called at most once, on any thread
    // Where a success answered as JSON text goes (unchanged, as the 200 body); when empty,
    // such an answer is parsed and reaches `answer`. Only one of the two is ever called.
    JsonTextSink answer_json_text;
};

// What a new web view needs: the script injected at document start, and the address to load
// (the page itself is served through PortEvents::serve for the talvor scheme).
struct WebViewSetup {
    std::string init_script;
    std::string start_url;  // "talvor://localhost/index.html"
};

// Implemented by the framework; called by the port on the event-loop thread (serve may be
// called from the web view's own threads).
class PortEvents {
  public:
    virtual ~PortEvents() = default;
    virtual void window_event(const std::string& label, WindowEvent& event) = 0;
    virtual void ipc(IpcRequest request) = 0;
    virtual void tray_menu(const TrayMenuEvent& event) = 0;
    virtual void toast_activated(const std::string& argument) = 0;
    // A later start of the program handed its command line over (never once Port::ending was
    // called).
    virtual void second_instance(std::vector<std::string> argv, std::string cwd) = 0;
    // A host that shows tray icons appeared on the desktop or went away.
    virtual void tray_host_changed(bool present) = 0;
    // The driver of an automation session closed the page it drove, or went away: the session is
    // over and the program ends with it (test builds only; see WebEngine).
    virtual void automation_ended() = 0;
    // The page process of a window's web view ended: the view shows nothing live until its page
    // is loaded again. Reported from the loop, never from inside the engine's own signal.
    virtual void page_ended(const std::string& label, PageEnd why) = 0;
    // The person chose in a window whose page cannot answer: a button of its own message, or the
    // program's quit keys (Ctrl+Q) while the page is gone, not loaded again yet or not answering.
    virtual void page_choice(const std::string& label, PageChoice choice) = 0;
    // The program is asked to end from outside: a signal, or the desktop's session manager (a
    // later request may follow while the first is still being answered).
    virtual void end_requested(const EndRequest& request) = 0;
    // The page of a window is taking the input on its way to it: while an event waits behind that
    // input (PortWindow::deliver_event_after_input), the page says so every so often.
    virtual void page_progress(const std::string& label) = 0;
    // An answer of the talvor://localhost custom protocol; nullopt is 404.
    virtual std::optional<AssetResponse> serve(std::string_view path) = 0;
};

// One native window with its web view. Event-loop thread only.
class PortWindow {
  public:
    virtual ~PortWindow() = default;
    virtual PortResult<> show() = 0;
    virtual PortResult<> hide() = 0;
    virtual PortResult<> minimize() = 0;
    virtual PortResult<> unminimize() = 0;
    virtual PortResult<> maximize() = 0;
    virtual PortResult<> unmaximize() = 0;
    virtual PortResult<> set_focus() = 0;
    virtual PortResult<> center() = 0;
    virtual PortResult<> start_dragging() = 0;
    virtual PortResult<> set_outer_size(PhysicalSize size) = 0;
    // Removes the window and its web view; the port then raises WindowEvent::destroyed from
    // the loop (never from inside destroy(): the framework drops this object on that event).
    virtual void destroy() = 0;

    virtual PortResult<bool> is_visible() = 0;
    virtual PortResult<bool> is_minimized() = 0;
    virtual PortResult<bool> is_maximized() = 0;
    virtual PortResult<bool> is_focused() = 0;
    // The window is the one the user is typing into (foreground and focused).
    virtual PortResult<bool> is_active() = 0;
    virtual PortResult<PhysicalSize> inner_size() = 0;
    virtual PortResult<double> scale_factor() = 0;
    virtual PortResult<std::optional<Monitor>> current_monitor() = 0;
    virtual PortResult<FrameSize> outer_frame() = 0;

    // The badge on the window's taskbar entry; nullopt removes it.
    virtual PortResult<> set_overlay_icon(const std::optional<RgbaImage>& icon) = 0;
    // The number the desktop's launcher shows on the program's entry; nullopt hides it. A port
    // whose desktop has no such number succeeds doing nothing.
    virtual PortResult<> set_badge_count(std::optional<std::uint64_t> count) = 0;
    virtual PortResult<> evaluate_script(const std::string& script) = 0;
    // Hands an event to the page's listeners (a real port evaluates dispatch_script() of
    // runtime_script.hpp); payload is JSON text.
    virtual PortResult<> deliver_event(const std::string& event, const std::string& payload) = 0;
    // The same, behind every key the window has taken: the event reaches the page once those
    // have (at once when none is on its way, or when no page could confirm them). Meanwhile the
    // port reports the page's progress through the keys (PortEvents::page_progress). A page that
    // never takes them never gets it; the caller bounds its own wait.
    virtual PortResult<> deliver_event_after_input(const std::string& event,
                                                   const std::string& payload) = 0;
    // Sends the records in order to the focused web view; answers how many were accepted.
    virtual std::size_t send_keys(std::span<const KeyEvent> keys) = 0;

    // After its page process ended: takes the window's own message away and loads the start
    // address again in the same view.
    virtual PortResult<> reload_page() = 0;
    // Shows the window's own message in place of the page, with a Reload and a Quit button; the
    // choice comes back through PortEvents::page_choice.
    virtual PortResult<> show_page_stopped(const PageStoppedMessage& message) = 0;
    // The key presses the window took while no page could (from the end of its page process
    // until a page is loaded again), counted since the last call.
    virtual std::size_t take_keys_while_away() = 0;
};

struct TraySpec {
    std::string id;
    RgbaImage icon;
    std::string tooltip;
    std::string label;
    std::vector<MenuItem> menu;
};

// One tray icon. Event-loop thread only; menu clicks arrive through PortEvents::tray_menu.
class PortTray {
  public:
    virtual ~PortTray() = default;
    virtual PortResult<> set_icon(const RgbaImage& icon) = 0;
    virtual PortResult<> set_tooltip(const std::string& tooltip) = 0;
    virtual PortResult<> set_label(const std::string& label) = 0;
    virtual PortResult<> set_menu(const std::vector<MenuItem>& menu) = 0;
    // Takes the icon off the panel (also done by the destructor).
    virtual void remove() = 0;
};

class Port {
  public:
    virtual ~Port() = default;

    // Called once by Builder::build on the thread that becomes the event-loop thread. The
    // events object lives as long as the App; a port stops calling it after its loop ended.
    virtual void attach(PortEvents& events) = 0;

    // Event loop. run_event_loop blocks until quit_event_loop and answers its status. Once
    // attached, the port follows SIGTERM, SIGINT and SIGHUP and the desktop's session manager
    // and reports them through PortEvents::end_requested; quit_event_loop then also tells the
    // session manager that the program is ready for the session to end (when it asked for
    // that) or that the program leaves by itself.
    virtual int run_event_loop() = 0;
    virtual void quit_event_loop(int status) = 0;
    // Any thread. Closures run on the event-loop thread in the order posted; false once the
    // loop has ended (the closure is then dropped unrun).
    virtual bool post(std::move_only_function<void()> task) = 0;
    // Any thread. The closure runs on the event-loop thread once `delay` has passed; false once
    // the loop has ended (a closure still waiting then is dropped unrun).
    virtual bool post_after(std::chrono::milliseconds delay,
                            std::move_only_function<void()> task) = 0;
    // Any thread. The clock post_after counts by: monotonic, from an arbitrary start.
    virtual std::chrono::milliseconds now() const = 0;
    // Ends the process at once (used when an exit request cannot reach the loop).
    virtual void terminate_process(int status) = 0;

    virtual PortResult<std::unique_ptr<PortWindow>> create_window(const WindowConfig& config,
                                                                  const WebViewSetup& setup) = 0;
    virtual PortResult<std::unique_ptr<PortTray>> create_tray(const TraySpec& spec) = 0;

    // Toasts: whether the desktop lets the application show them, showing one, and the
    // system's notification settings.
    virtual PortResult<bool> notifications_allowed() = 0;
    // Whether a click on a toast reaches the program (the desktop's notifications take actions).
    virtual PortResult<bool> toast_actions_available() = 0;
    // Answers the toast's handle: a text by which withdraw_toasts finds it again, in this run
    // or a later one.
    virtual PortResult<std::string> show_toast(const Toast& toast) = 0;
    virtual PortResult<> open_notification_settings() = 0;
    // Takes every toast this process showed that the desktop still shows or lists off it, and
    // those of the handles given (shown by earlier runs). A handle the desktop no longer knows
    // counts as withdrawn.
    virtual PortResult<> withdraw_toasts(const std::vector<std::string>& handles) = 0;

    // Whether the desktop shows tray icons now (a status-notifier host runs); any thread. The
    // port follows the host and reports changes through PortEvents::tray_host_changed.
    virtual bool tray_host_present() = 0;

    // Credential store; any thread. A missing entry is nullopt (get) or success (remove).
    virtual PortResult<std::optional<std::string>> credential_get(const std::string& service,
                                                                  const std::string& user) = 0;
    virtual PortResult<> credential_set(const std::string& service, const std::string& user,
                                        const std::string& secret) = 0;
    virtual PortResult<> credential_remove(const std::string& service, const std::string& user) = 0;

    // Start at log-in, with the arguments the program is then started with.
    virtual PortResult<> autostart_enable(const std::vector<std::string>& args) = 0;
    virtual PortResult<> autostart_disable() = 0;
    virtual PortResult<bool> autostart_is_enabled() = 0;

    // Opens an address with the system's default handler (or the named program); any thread.
    virtual PortResult<> open_url(const std::string& url,
                                  const std::optional<std::string>& with) = 0;

    // Any of Ctrl, Shift, Alt or a Super key is held down right now.
    virtual bool modifier_held() = 0;

    // Single instance: true when this process is the first; otherwise argv and cwd were handed
    // to the running instance (which sees PortEvents::second_instance) and this one must end.
    // The desktop's activation token of this start travels with them: the running instance
    // presents its window with it, so that a desktop that prevents focus stealing raises it
    // (a toast's click carries one the same way). A running instance that is ending (see
    // ending()) is waited for, and the instance claimed once it has gone, or handed over to
    // another start that claimed it meanwhile; a start that is asked to end itself while it waits
    // answers false too. The wait blocks the calling thread (two minutes at most).
    virtual PortResult<bool> claim_single_instance(const std::string& identifier,
                                                   const std::vector<std::string>& argv,
                                                   const std::string& cwd) = 0;
    // The program has begun to end (its windows are gone, its pages save what they hold): a later
    // start is no longer handed over, since the window it would bring back goes with this
    // process. It waits for this process to end and then starts on its own.
    virtual void ending() = 0;
    // Registers the program as the handler of the given URL schemes.
    virtual PortResult<> register_url_schemes(const std::vector<std::string>& schemes) = 0;

    // Tells the user why the program cannot start and returns once the message is dismissed;
    // event-loop thread. Used only on the way out, when there is no window to show it in.
    virtual void show_startup_failure(const std::string& title, const std::string& text) = 0;
};

}  // namespace talvor::fw
