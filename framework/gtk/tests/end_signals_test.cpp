// The end signals held for the event loop: the loop hears each one, also one that a library's
// own thread takes; the processes started from a holding program keep out of a signal meant for
// the whole group unless given it back; and once the loop has ended one more ends the process
// at once. Each case runs in a fresh process of its own (a death test that starts the test
// program again), which holds the signals as the program does, before any thread exists.
#include "framework/gtk/end_signals.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <thread>
#include <vector>

namespace gtk = talvor::fw::gtk;

namespace {

// The numbers the watch reported, once it has heard `count` of them.
std::vector<int> heard_after(const std::function<void()>& send, std::size_t count) {
    std::vector<int> heard;
    gtk::EndSignalWatch watch([&](std::span<const int> signals, std::int64_t) {
        heard.insert(heard.end(), signals.begin(), signals.end());
    });
    send();
    while (heard.size() < count)
        g_main_context_iteration(nullptr, TRUE);
    return heard;
}

void send_all_three() {
    kill(getpid(), SIGTERM);
    kill(getpid(), SIGINT);
    kill(getpid(), SIGHUP);
}

// Exits 0 when the watch heard each of the three once.
[[noreturn]] void expect_all_three_heard() {
    auto heard = heard_after(send_all_three, 3);
    std::sort(heard.begin(), heard.end());
    std::_Exit(heard == std::vector<int>{SIGHUP, SIGINT, SIGTERM} ? 0 : 3);
}

// Exits 0 when the watch tells when each signal came, however long the loop was busy meanwhile.
[[noreturn]] void expect_when_each_came() {
    std::vector<std::pair<std::vector<int>, std::int64_t>> readings;
    gtk::EndSignalWatch watch([&](std::span<const int> signals, std::int64_t came_us) {
        readings.emplace_back(std::vector<int>(signals.begin(), signals.end()), came_us);
    });
    const auto busy = [](int ms) {
        const auto until = g_get_monotonic_time() + ms * 1000;
        while (g_get_monotonic_time() < until) {
        }
    };
    const std::int64_t sent = g_get_monotonic_time();
    kill(getpid(), SIGTERM);
    while (readings.empty())
        g_main_context_iteration(nullptr, TRUE);
    // Then the loop is busy for 1.5 s; the same signal comes again 0.3 s into it.
    std::thread again([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(getpid(), SIGTERM);
    });
    busy(1500);
    again.join();
    while (readings.size() < 2)
        g_main_context_iteration(nullptr, TRUE);
    const auto apart = readings[1].second - readings[0].second;
    std::_Exit(readings[0].first == std::vector<int>{SIGTERM} && readings[0].second >= sent &&
                       apart > 0 && apart < 1'000'000
                   ? 0
                   : 3);
}

// The exit of `sh -c script` started as GLib starts programs, given the signals back or not.
[[noreturn]] void exit_as_shell(const char* script, bool restored) {
    const gchar* argv[] = {"/bin/sh", "-c", script, nullptr};
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT,
                      restored ? gtk::restore_end_signals : nullptr, nullptr, nullptr, nullptr,
                      &status, nullptr)) {
        std::_Exit(2);
    }
    std::_Exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
}

// Every case's child holds the signals as the program does, so a test binary that ends (by a
// time-out, say) would leave it behind: it goes with its parent, and ends by itself after a
// while in any case.
void hold_as_the_program_does() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(120);
    gtk::hold_end_signals();
}

class EndSignals : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EndSignals, TheLoopHearsEachSignalHeld) {
    EXPECT_EXIT(
        {
            hold_as_the_program_does();
            if (!gtk::end_signals_held())
                std::_Exit(2);
            expect_all_three_heard();
        },
        ::testing::ExitedWithCode(0), "");
}

// A loop that is busy when a signal comes (a heavy command, a slow display) hears of it late; the
// time it came is still the time it was sent, so that two signals a moment apart (one to the
// process, one to its group) do not look like a second Ctrl+C a while later.
TEST_F(EndSignals, TheLoopHearsWhenEachSignalCameHoweverBusyItWas) {
    EXPECT_EXIT(
        {
            hold_as_the_program_does();
            expect_when_each_came();
        },
        ::testing::ExitedWithCode(0), "");
}

// The script engine starts threads that let every signal through; the signal one of them takes
// must not end the program on the spot.
TEST_F(EndSignals, TheLoopHearsASignalThatALibrarysThreadTakes) {
    EXPECT_EXIT(
        {
            hold_as_the_program_does();
            std::thread([] {
                sigset_t none;
                sigemptyset(&none);
                pthread_sigmask(SIG_SETMASK, &none, nullptr);
                for (;;)
                    pause();
            }).detach();
            expect_all_three_heard();
        },
        ::testing::ExitedWithCode(0), "");
}

// A program that did not hold them (a test host, a library's own start) still hears them.
TEST_F(EndSignals, TheLoopHearsThemNotHeldToo) {
    EXPECT_EXIT(
        {
            if (gtk::end_signals_held())
                std::_Exit(2);
            expect_all_three_heard();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EndSignals, AProgramStartedFromHereKeepsOutOfTheGroupsSignalUnlessGivenItBack) {
    // The script signals itself as the terminal signals the whole group.
    static const char* script = "kill -INT $$; kill -TERM $$; kill -HUP $$; exit 7";
    EXPECT_EXIT(
        {
            hold_as_the_program_does();
            exit_as_shell(script, false);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            hold_as_the_program_does();
            exit_as_shell(script, true);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "");
}

TEST_F(EndSignals, OnceTheLoopHasEndedASignalEndsTheProcessAtOnce) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                hold_as_the_program_does();
                {
                    gtk::EndSignalWatch watch([](std::span<const int>, std::int64_t) {});
                }
                gtk::end_signals_end_process(9);
                kill(getpid(), signal);
                // Whatever the program still waits for, it does not wait any more.
                for (;;)
                    pause();
            },
            ::testing::ExitedWithCode(9), "");
    }
}

}  // namespace
