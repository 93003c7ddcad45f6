// Events the framework delivers on the event-loop thread: window events (to the window-event
// handler), run events (to the run callback) and tray menu clicks (to the tray's handler).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvor::fw {

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct WindowEvent {
    enum class Kind {
        resized,
        moved,
        close_requested,
        focused,
        unfocused,
        scale_factor_changed,
        destroyed,
        // The person pressed the program's quit keys (Ctrl+Q) in the window, which hands them on
        // to its page behind the keys typed before them: reported as they are pressed, so that the
        // page hears of them before it has worked through those keys.
        quit_keys
    };
    WindowEvent(Kind kind_in, PhysicalSize size_in = {}, double scale_factor_in = 1.0)
        : kind(kind_in), size(size_in), scale_factor(scale_factor_in) {}

    Kind kind;
    PhysicalSize size{};        // resized: the new inner size
    double scale_factor = 1.0;  // scale_factor_changed

    // close_requested only: keep the window (the framework destroys it otherwise).
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

  private:
    bool close_prevented_ = false;
};

struct RunEvent {
    enum class Kind {
        ready,  // start-up hook done; commands are served from now on
        // App::request_exit goes ahead: the windows are hidden after the callback, while their
        // pages save what they hold (exit_requested follows once they have, or the wait is over)
        exit_started,
        exit_requested,     // exit(status) was asked for; the loop ends after the callback
        exit,               // the loop has ended, after the framework's exit clean-up
        tray_host_changed,  // a host that shows tray icons appeared or went away
    };
    Kind kind;
    std::optional<int> status;  // exit_requested / exit
    bool tray_host = false;     // tray_host_changed: whether one runs now
};

// Why the program is asked to end while its pages may still hold what the person typed
// (App::request_exit): its own Quit, a signal (SIGTERM, SIGINT, SIGHUP), or the desktop's session
// manager ending the session.
enum class ExitReason { quit, signal, session };

// The page's word for it: "quit", "signal" or "session".
constexpr std::string_view exit_reason_name(ExitReason reason) {
    switch (reason) {
        case ExitReason::signal:
            return "signal";
        case ExitReason::session:
            return "session";
        case ExitReason::quit:
            break;
    }
    return "quit";
}

// One request from outside to end the program. A log-out delivers several at once (systemd sends
// SIGTERM and SIGHUP to every process of the session, a terminal that dies hangs up on what it
// started, a session manager may end the session beside them): they are one end, and only a
// deliberate repeat hurries it (see end_repeat_gap in app.hpp).
struct EndRequest {
    ExitReason reason = ExitReason::signal;
    int signal = 0;     // the signal's number (ExitReason::signal)
    bool stop = false;  // the session manager will not wait any longer (ExitReason::session)
    std::chrono::milliseconds at{};  // when it arrived, by Port::now
};

struct TrayMenuEvent {
    std::string tray_id;
    std::string item_id;
};

}  // namespace talvor::fw
