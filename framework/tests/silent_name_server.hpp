// A name server that never answers, for tests of transfers that must give up while a name is
// still being looked up. The calling process moves into mount and network namespaces of its own
// (and a user namespace where it is not root), where the only name server is a socket on the
// loopback that takes the questions and answers none, and the resolver waits 30 s for it.
//
// Start it in a process of its own (a death test's) before any thread exists: namespaces are a
// whole process's, and the resolver reads its configuration once.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include "framework/task_pool.hpp"

namespace talvor::fw::testing {

class SilentNameServer {
  public:
    // False where the namespaces, the loopback or the configuration cannot be had.
    bool start() {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        const int flags = CLONE_NEWNS | CLONE_NEWNET | (uid == 0 ? 0 : CLONE_NEWUSER);
        if (unshare(flags) != 0)
            return false;
        if (uid != 0 && !(write_file("/proc/self/setgroups", "deny") &&
                          write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                          write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
            return false;
        // Mounts made here stay here.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        if (!loopback_up())
            return false;
        socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_ < 0 ||
            bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return false;
        char conf[] = "/tmp/talvor-resolv-XXXXXX";
        const int fd = mkstemp(conf);
        if (fd < 0)
            return false;
        const std::string text = "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
        const bool written =
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        const bool mounted =
            written && mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
        unlink(conf);
        return mounted;
    }

    // Whether a question has come within `limit`: a lookup is under way.
    bool asked_within(std::chrono::milliseconds limit) const {
        pollfd watched{socket_, POLLIN, 0};
        return poll(&watched, 1, static_cast<int>(limit.count())) == 1;
    }

  private:
    static bool write_file(const char* path, const std::string& text) {
        const int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        return ok;
    }

    static bool loopback_up() {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        close(fd);
        return ok;
    }

    int socket_ = -1;
};

// Runs `call` on the runtime's task pool in a process of its own where no name server answers,
// and ends the pool once the call's lookup is under way: the pool must end at once, and `call`
// answers whether it failed as it should. Skips where the namespaces cannot be had.
inline void expect_to_give_up_while_looking_up(const std::function<bool()>& call) {
    using namespace std::chrono_literals;
    constexpr int no_namespaces = 77;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int status = -1;
    EXPECT_EXIT(
        {
            SilentNameServer names;
            if (!names.start())
                std::_Exit(no_namespaces);
            TaskPool pool(1);
            std::promise<bool> failed;
            auto answer = failed.get_future();
            if (!pool.spawn([&] { failed.set_value(call()); }))
                std::_Exit(2);
            if (!names.asked_within(20s))
                std::_Exit(3);
            if (!pool.shutdown_within(10s))
                std::_Exit(4);  // the call held the end of the program
            std::_Exit(answer.get() ? 0 : 5);
        },
        [&](int code) {
            status = code;
            return true;
        },
        "");
    if (WIFEXITED(status) && WEXITSTATUS(status) == no_namespaces)
        GTEST_SKIP() << "no mount and network namespaces here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace talvor::fw::testing
