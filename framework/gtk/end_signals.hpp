// The signals that ask the program to end (SIGTERM, SIGINT, SIGHUP), and who hears them.
//
// A terminal sends Ctrl+C and its hang-up to its whole foreground process group, and the end of a
// session may signal every process of the session at once: the engine's page and network
// processes, which belong to both, would end at the very moment the page should save what the
// person typed. So the program holds these signals blocked in every thread from its first line
// (hold_end_signals, before any thread exists: the executable runs it as it pre-initialises) and
// reads them in its event loop (EndSignalWatch); the engine's processes inherit the block and end
// only once the program has gone and their connection to it closes. Programs started for the person
// (a browser, the desktop's settings) get the signals back (restore_end_signals, as their child
// setup).
//
// Once the loop has ended nothing reads them any more: end_signals_end_process lets a further
// signal end the process at once, whatever it is still waiting for.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>

namespace talvor::fw::gtk {

// Blocks the three signals in the calling thread, and so in every thread it starts from now on.
// Call it before any library starts a thread (the script engine's starts one as it loads, before
// main): a thread that does not block them would take them with their default action (the
// process ends on the spot).
void hold_end_signals();

// Whether the calling thread holds all three blocked.
bool end_signals_held();

// Whether one of the three waits, held, for the loop to read it (before there is a loop: a
// start asked to end before it began).
bool end_signal_pending();

// Hears the three signals and calls on_signals on the default main context with their numbers
// and when they came (GLib's monotonic clock): where they are held, from a signal descriptor that
// a thread of its own reads as they come, so that a loop busy meanwhile does not make two signals
// a moment apart look far apart (a second Ctrl+C a while later means "now"); and in any case
// through handlers for a signal that a thread which lets them through takes (without the hold, the
// engine's processes share the terminal's and the session's signals). Signals that wait together
// are one reading, one call. Destroy it before end_signals_end_process.
class EndSignalWatch {
  public:
    using OnSignals = std::function<void(std::span<const int> signals, std::int64_t came_us)>;
    explicit EndSignalWatch(OnSignals on_signals);
    ~EndSignalWatch();
    EndSignalWatch(const EndSignalWatch&) = delete;
    EndSignalWatch& operator=(const EndSignalWatch&) = delete;

  private:
    struct Reading;
    void read_signals();
    static gboolean on_reading(gpointer reading);
    static gboolean on_handled(gpointer data);

    OnSignals on_signals_;
    // What a reading posted to the loop finds: this watch, or nothing once it has gone.
    std::shared_ptr<EndSignalWatch*> self_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};  // written to end the reader
    std::thread reader_;
    guint sources_[3] = {0, 0, 0};
};

// Lets the three signals through in the calling thread, their handlers as they are: a signal the
// thread takes then reaches the loop through the watch's handlers, and a program the thread
// starts inherits them unblocked.
void let_end_signals_through_here();

// From now on any of the three signals ends the process at once with `status` (the calling
// thread takes them: call it on the thread that goes on to end the process).
void end_signals_end_process(int status);

// A child setup (GSpawnChildSetupFunc) that gives a program started from here the signals back:
// unblocked, with their default action.
void restore_end_signals(gpointer unused);

}  // namespace talvor::fw::gtk
