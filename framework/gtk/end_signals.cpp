// Holding the end signals for the event loop, and letting them go once it has ended.
#include "framework/gtk/end_signals.hpp"

#include <glib-unix.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace talvor::fw::gtk {

namespace {

constexpr int end_signals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t end_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : end_signals)
        sigaddset(&set, signal);
    return set;
}

// Read by the handler; an int is all a handler may safely read.
volatile sig_atomic_t end_status = 0;

void end_at_once(int) {
    _exit(end_status);
}

// Gives the three signals `handler`. Async-signal-safe: a child runs it between fork and exec.
void give_end_signals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int signal : end_signals)
        sigaction(signal, &action, nullptr);
}

// Where the signals are not held: the handler's word reaches the loop through GLib.
struct Handled {
    EndSignalWatch* watch;
    int signal;
};

}  // namespace

void hold_end_signals() {
    const sigset_t set = end_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool end_signals_held() {
    sigset_t current;
    sigemptyset(&current);
    if (pthread_sigmask(SIG_BLOCK, nullptr, &current) != 0)
        return false;
    for (int signal : end_signals) {
        if (sigismember(&current, signal) != 1)
            return false;
    }
    return true;
}

bool end_signal_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0)
        return false;
    for (int signal : end_signals) {
        if (sigismember(&pending, signal) == 1)
            return true;
    }
    return false;
}

EndSignalWatch::EndSignalWatch(OnSignals on_signals) : on_signals_(std::move(on_signals)) {
    // Held, a signal waits until the loop reads it. Some libraries start threads of their own
    // that let every signal through (the script engine's do): a signal that one of those takes
    // reaches the loop through a handler instead.
    if (end_signals_held()) {
        const sigset_t set = end_signal_set();
        fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        if (fd_ >= 0)
            fd_source_ = g_unix_fd_add(fd_, G_IO_IN, on_readable, this);
    }
    for (std::size_t i = 0; i < std::size(end_signals); ++i) {
        sources_[i] = g_unix_signal_add_full(
            G_PRIORITY_DEFAULT, end_signals[i], on_handled, new Handled{this, end_signals[i]},
            [](gpointer data) { delete static_cast<Handled*>(data); });
    }
}

EndSignalWatch::~EndSignalWatch() {
    if (fd_source_)
        g_source_remove(fd_source_);
    for (guint source : sources_) {
        if (source)
            g_source_remove(source);
    }
    if (fd_ >= 0)
        close(fd_);
}

gboolean EndSignalWatch::on_readable(gint fd, GIOCondition, gpointer self) {
    auto* watch = static_cast<EndSignalWatch*>(self);
    // Every signal that waits: at most one of each sent to the process, and one of each sent to
    // this thread, since a signal already pending is not queued again.
    constexpr std::size_t most = 2 * std::size(end_signals);
    signalfd_siginfo info[most]{};
    std::size_t count = 0;
    while (count < std::size(info)) {
        const ssize_t got = read(fd, &info[count], sizeof info[count]);
        if (got == static_cast<ssize_t>(sizeof info[count])) {
            ++count;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    int signals[most]{};
    for (std::size_t i = 0; i < count; ++i)
        signals[i] = static_cast<int>(info[i].ssi_signo);
    if (count)
        watch->on_signals_(std::span<const int>(signals, count));
    return G_SOURCE_CONTINUE;
}

gboolean EndSignalWatch::on_handled(gpointer data) {
    auto* handled = static_cast<Handled*>(data);
    handled->watch->on_signals_(std::span<const int>(&handled->signal, 1));
    return G_SOURCE_CONTINUE;
}

void let_end_signals_through_here() {
    const sigset_t set = end_signal_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void end_signals_end_process(int status) {
    end_status = status;
    give_end_signals(end_at_once);
    let_end_signals_through_here();
}

void restore_end_signals(gpointer) {
    // Between fork and exec only async-signal-safe calls, and the child has one thread:
    // sigprocmask (building the set is safe too).
    give_end_signals(SIG_DFL);
    const sigset_t set = end_signal_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace talvor::fw::gtk
