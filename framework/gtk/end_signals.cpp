// Holding the end signals for the event loop, and letting them go once it has ended.
#include "framework/gtk/end_signals.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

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

struct EndSignalWatch::Reading {
    std::shared_ptr<EndSignalWatch*> watch;
    std::vector<int> signals;
    std::int64_t came_us;
};

EndSignalWatch::EndSignalWatch(OnSignals on_signals)
    : on_signals_(std::move(on_signals)), self_(std::make_shared<EndSignalWatch*>(this)) {
    // Held, a signal waits until the reader takes it. Some libraries start threads of their own
    // that let every signal through: a signal that one of those takes reaches the loop through a
    // handler instead.
    if (end_signals_held()) {
        const sigset_t set = end_signal_set();
        // Not blocking: a thread that lets the signals through may take the one that woke the
        // reader before it reads.
        fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        if (fd_ >= 0 && pipe2(stop_, O_CLOEXEC) == 0) {
            // The reader inherits the hold from this thread.
            reader_ = std::thread([this] { read_signals(); });
        }
    }
    for (std::size_t i = 0; i < std::size(end_signals); ++i) {
        sources_[i] = g_unix_signal_add_full(
            G_PRIORITY_DEFAULT, end_signals[i], on_handled, new Handled{this, end_signals[i]},
            [](gpointer data) { delete static_cast<Handled*>(data); });
    }
}

EndSignalWatch::~EndSignalWatch() {
    *self_ = nullptr;
    if (reader_.joinable()) {
        const char stop = 0;
        while (write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        reader_.join();
    }
    for (guint source : sources_) {
        if (source)
            g_source_remove(source);
    }
    for (int fd : {fd_, stop_[0], stop_[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

void EndSignalWatch::read_signals() {
    for (;;) {
        pollfd watch[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(watch, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watch[1].revents)
            return;
        if (!(watch[0].revents & POLLIN))
            continue;
        // Every signal that waits, as one reading: at most one of each sent to the process, since
        // a signal already pending is not queued again.
        auto reading = std::make_unique<Reading>(Reading{self_, {}, g_get_monotonic_time()});
        signalfd_siginfo info[std::size(end_signals)]{};
        ssize_t got = 0;
        do {
            got = read(fd_, info, sizeof info);
        } while (got < 0 && errno == EINTR);
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof info[0]); ++i)
            reading->signals.push_back(static_cast<int>(info[i].ssi_signo));
        if (!reading->signals.empty())
            g_idle_add_full(G_PRIORITY_DEFAULT, on_reading, reading.release(), nullptr);
    }
}

gboolean EndSignalWatch::on_reading(gpointer data) {
    std::unique_ptr<Reading> reading(static_cast<Reading*>(data));
    if (EndSignalWatch* watch = *reading->watch)
        watch->on_signals_(reading->signals, reading->came_us);
    return G_SOURCE_REMOVE;
}

gboolean EndSignalWatch::on_handled(gpointer data) {
    auto* handled = static_cast<Handled*>(data);
    handled->watch->on_signals_(std::span<const int>(&handled->signal, 1), g_get_monotonic_time());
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
