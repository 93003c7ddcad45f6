// A credential write killed with SIGKILL at random moments, against a real Secret Service: the
// item reads back as the whole value written before or the whole value being written, never
// as a mix, a cut-off text or garbage. Run inside with-keyring. This process never opens a
// D-Bus connection itself: GLib's threads would not survive a fork, so every call to the
// Secret Service is made by a child.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "framework/gtk/secret_store.hpp"

using namespace talvor::fw::gtk;

namespace {

constexpr const char* service = "com.talvor.desktop.kill-test";
constexpr const char* user = "session";
constexpr int kill_runs = 30;

// Each value names its number at both ends around a body that differs from its neighbours',
// so a mix of two writes or a cut-off one never passes for a whole value.
std::string value_number(std::uint64_t n) {
    const std::string tag = "#" + std::to_string(n) + "#";
    return tag + std::string(20'000, static_cast<char>('a' + n % 26)) + tag;
}

// What the item holds, read by a child: "!" and the error, "-" when there is none, or "+" and
// the text.
std::string look_up() {
    int fds[2];
    if (pipe(fds) != 0)
        return "!pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        auto found = secret_lookup(service, user);
        const std::string answer = !found    ? "!" + found.error()
                                   : !*found ? std::string("-")
                                             : "+" + **found;
        std::size_t sent = 0;
        while (sent < answer.size()) {
            const auto n = write(fds[1], answer.data() + sent, answer.size() - sent);
            if (n <= 0)
                _exit(4);
            sent += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return answer;
}

// Stores one value from a child; true when it was stored.
bool store_value(std::uint64_t n) {
    const pid_t child = fork();
    if (child == 0)
        _exit(secret_store(service, user, value_number(n)) ? 0 : 3);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SecretStoreKill, AKilledWriteLeavesTheOldOrTheNewValueWhole) {
    ASSERT_TRUE(store_value(0)) << "no Secret Service: " << look_up();
    std::mt19937 random(std::random_device{}());
    std::uint64_t stored = 0;
    for (int run = 0; run < kill_runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::uint64_t start = stored;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            for (std::uint64_t n = start + 1;; ++n) {
                if (!secret_store(service, user, value_number(n)))
                    _exit(3);
                if (write(fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n))
                    _exit(4);
            }
        }
        close(fds[1]);
        std::uint64_t last = start;
        std::uint64_t value = 0;
        ASSERT_EQ(read(fds[0], &value, sizeof value), static_cast<ssize_t>(sizeof value));
        last = value;
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30'000)(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own with " << status;
        while (read(fds[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
            last = value;
        close(fds[0]);

        const auto found = look_up();
        ASSERT_TRUE(found.starts_with("+")) << found.substr(0, 200);
        const auto text = found.substr(1);
        // The write in flight may still land after the lookup; either outcome is whole.
        if (text == value_number(last)) {
            stored = last;
        } else {
            ASSERT_EQ(text, value_number(last + 1)) << "neither the old nor the new value";
            stored = last + 1;
        }
    }
}

}  // namespace
