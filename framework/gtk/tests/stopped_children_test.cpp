// Continuing the stopped processes below the program on its way out: one stopped behind an
// intermediate process (as a page process behind a sandbox launcher) runs again and can end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "framework/gtk/stopped_children.hpp"

using talvor::fw::gtk::continue_stopped_descendants;

namespace {

char state_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Waits until the condition holds; the bound is only for a machine that stalls.
template <class F>
bool within_a_minute(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

TEST(StoppedChildren, AStoppedGrandchildIsContinuedAndEnds) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t launcher = fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        // The launcher starts the page, tells its number, and ends once the page has.
        const pid_t page = fork();
        if (page == 0) {
            raise(SIGSTOP);
            _exit(0);
        }
        (void)!write(pipe_fds[1], &page, sizeof page);
        int status = 0;
        waitpid(page, &status, 0);
        _exit(WIFEXITED(status) ? 0 : 1);
    }
    close(pipe_fds[1]);
    pid_t page = 0;
    ASSERT_EQ(read(pipe_fds[0], &page, sizeof page), static_cast<ssize_t>(sizeof page));
    close(pipe_fds[0]);
    ASSERT_TRUE(within_a_minute([&] { return state_of(page) == 'T'; }));

    // Only what is stopped is told to go on: the launcher was running.
    EXPECT_EQ(continue_stopped_descendants(getpid()), 1u);
    int status = 0;
    ASSERT_TRUE(within_a_minute([&] { return waitpid(launcher, &status, WNOHANG) == launcher; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(continue_stopped_descendants(getpid()), 0u);
}
