// The single-instance socket: claim, hand-over with the command line, a socket left behind by an
// ended process, and the message format.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/gtk/single_instance.hpp"
#include "framework/gtk/xdg_paths.hpp"

namespace fs = std::filesystem;
using namespace talvor::fw::gtk;

namespace {

// Runs the default main context until the value arrives.
template <class T>
bool iterate_until(const std::optional<T>& value) {
    // Only a bound for a hung bus: the loop ends as soon as the condition holds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!value && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, FALSE);
    return value.has_value();
}

}  // namespace

TEST(SingleInstance, ALaterStartHandsOverItsCommandLine) {
    SingleInstance first;
    std::optional<HandOver> received;
    auto claimed = first.claim("com.talvor.si1", {{"talvor"}, "/"},
                               [&](HandOver hand_over) { received = std::move(hand_over); });
    ASSERT_TRUE(claimed.has_value()) << claimed.error();
    EXPECT_EQ(*claimed, SingleInstance::Outcome::claimed);

    const HandOver second_line{
        {"/usr/bin/talvor", "talvor://auth/callback?code=a b", "é"}, "/tmp", "kwin-1234_TIME42"};
    auto later = std::async(std::launch::async, [&] {
        SingleInstance second;
        return second.claim("com.talvor.si1", second_line, [](HandOver) {});
    });
    ASSERT_TRUE(iterate_until(received));
    auto outcome = later.get();
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, SingleInstance::Outcome::handed_over);
    EXPECT_EQ(received->argv, second_line.argv);
    EXPECT_EQ(received->cwd, "/tmp");
    EXPECT_EQ(received->activation_token, "kwin-1234_TIME42");

    const auto dir = instance_dir("com.talvor.si1");
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The start a person makes while the program ends: it is not handed to the instance that is on
// its way out (its window would show for a moment and go with it), it waits until that one has
// gone, and it runs on its own.
TEST(SingleInstance, AStartWhileTheInstanceEndsWaitsAndRunsOnItsOwn) {
    for (const bool asked_to_end : {false, true}) {
        SCOPED_TRACE(asked_to_end ? "the start is asked to end while it waits" : "it waits");
        const std::string id = asked_to_end ? "com.talvor.si5" : "com.talvor.si4";
        auto first = std::make_unique<SingleInstance>();
        bool handed = false;
        ASSERT_TRUE(first->claim(id, {{"talvor"}, "/"}, [&](HandOver) { handed = true; }));
        first->refuse_hand_overs();

        std::atomic<bool> waiting{false};
        InstanceWait wait;
        wait.on_wait = [&] { waiting = true; };
        wait.give_up = [&] { return asked_to_end && waiting.load(); };
        auto later = std::async(std::launch::async, [&] {
            SingleInstance second;
            return second.claim(
                id, {{"talvor", "talvor://notifications"}, "/"}, [](HandOver) {}, wait);
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!waiting && std::chrono::steady_clock::now() < end)
            g_main_context_iteration(nullptr, FALSE);
        ASSERT_TRUE(waiting);
        // Still waiting while the first lives on.
        for (int i = 0; i < 5 && !asked_to_end; ++i)
            g_main_context_iteration(nullptr, FALSE);
        EXPECT_EQ(later.wait_for(std::chrono::milliseconds(200)),
                  asked_to_end ? std::future_status::ready : std::future_status::timeout);
        first.reset();  // the ending process has gone
        auto outcome = later.get();
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(*outcome, asked_to_end ? SingleInstance::Outcome::withdrawn
                                         : SingleInstance::Outcome::claimed);
        EXPECT_FALSE(handed);
    }
}

// An instance whose loop has ended (or that is too busy to answer in time) is still alive: the
// start waits, and an answer that comes late still counts.
TEST(SingleInstance, AnInstanceThatAnswersLateStillTakesTheStart) {
    SingleInstance first;
    std::optional<HandOver> received;
    ASSERT_TRUE(first.claim("com.talvor.si6", {{"talvor"}, "/"},
                            [&](HandOver hand_over) { received = std::move(hand_over); }));
    std::atomic<bool> waiting{false};
    InstanceWait wait;
    wait.on_wait = [&] { waiting = true; };
    auto later = std::async(std::launch::async, [&] {
        SingleInstance second;
        return second.claim(
            "com.talvor.si6", {{"talvor"}, "/"}, [](HandOver) {}, wait);
    });
    // The first does not look at its socket until the later start has given up on a prompt
    // answer.
    while (!waiting)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(iterate_until(received));
    auto outcome = later.get();
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, SingleInstance::Outcome::handed_over);
}

// A double click on the launcher, or autostart beside a click, while the program ends: each start
// waits, the first to find the instance gone claims it, and every other hands its command line to
// that one. One instance runs, however many starts there were.
TEST(SingleInstance, SeveralStartsWhileTheInstanceEndsGiveOneInstance) {
    for (const std::size_t starts : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(starts) + " starts");
        const std::string id = "com.talvor.si7-" + std::to_string(starts);
        auto first = std::make_unique<SingleInstance>();
        ASSERT_TRUE(first->claim(id, {{"talvor"}, "/"}, [](HandOver) {}));
        first->refuse_hand_overs();

        std::vector<std::unique_ptr<SingleInstance>> later;
        std::vector<std::future<std::expected<SingleInstance::Outcome, std::string>>> outcomes;
        std::vector<std::string> received;
        std::atomic<std::size_t> waiting{0};
        InstanceWait wait;
        wait.on_wait = [&] { ++waiting; };
        for (std::size_t i = 0; i < starts; ++i)
            later.push_back(std::make_unique<SingleInstance>());
        for (std::size_t i = 0; i < starts; ++i) {
            outcomes.push_back(std::async(std::launch::async, [&, i] {
                return later[i]->claim(
                    id, {{"talvor", "start-" + std::to_string(i)}, "/"},
                    [&](HandOver hand_over) { received.push_back(hand_over.argv.at(1)); }, wait);
            }));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waiting < starts && std::chrono::steady_clock::now() < end)
            g_main_context_iteration(nullptr, FALSE);
        ASSERT_EQ(waiting, starts);
        first.reset();  // the ending process has gone

        // The one that claimed hears the others on this thread's loop.
        while (received.size() < starts - 1 && std::chrono::steady_clock::now() < end)
            g_main_context_iteration(nullptr, FALSE);
        std::size_t claimed = 0;
        for (auto& outcome : outcomes) {
            auto result = outcome.get();
            ASSERT_TRUE(result.has_value()) << result.error();
            claimed += *result == SingleInstance::Outcome::claimed;
        }
        EXPECT_EQ(claimed, 1u);
        EXPECT_EQ(received.size(), starts - 1);
    }
}

// What a start finds when the instance goes at the wrong moment: one that read the command line
// and ended without a word, or one that has let its socket go but still lives. Either way the
// start claims the instance once the other process has gone, and not before.
TEST(SingleInstance, AStartClaimsTheInstanceOnceTheOtherProcessHasGone) {
    for (const bool listens : {true, false}) {
        SCOPED_TRACE(listens ? "it reads the start and goes" : "it lives on without its socket");
        const std::string id = listens ? "com.talvor.si8" : "com.talvor.si9";
        const auto dir = instance_dir(id);
        ASSERT_TRUE(ensure_private_dir(dir).has_value());
        // A stand-in for the other process: its life lock, and its socket while it listens.
        int alive = ::open((dir / "instance.alive").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(alive, 0);
        ASSERT_EQ(::flock(alive, LOCK_SH), 0);
        int listener = -1;
        if (listens) {
            listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, (dir / "instance.sock").c_str());
            ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(listener, 4), 0);
        }
        std::atomic<bool> waiting{false};
        InstanceWait wait;
        wait.on_wait = [&] { waiting = true; };
        auto start = std::async(std::launch::async, [&] {
            SingleInstance instance;
            return instance.claim(
                id, {{"talvor"}, "/"}, [](HandOver) {}, wait);
        });
        if (listens) {
            const int peer = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(peer, 0);
            char head[4];
            ASSERT_EQ(::recv(peer, head, sizeof head, MSG_WAITALL), 4);
            ::close(peer);
            ::close(listener);  // the file stays behind, as a killed process leaves it
        } else {
            while (!waiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(start.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        }
        ::close(alive);  // the other process has gone
        auto outcome = start.get();
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(*outcome, SingleInstance::Outcome::claimed);
    }
}

// An instance that never ends (hung on its way out) does not keep a start waiting for ever; the
// wait outlasts the longest end a program may take.
TEST(SingleInstance, AStartGivesUpOnAnInstanceThatDoesNotEnd) {
    EXPECT_GT(InstanceWait{}.patience,
              talvor::fw::exit_outer_limit(talvor::fw::ExitReason::session));
    SingleInstance first;
    ASSERT_TRUE(first.claim("com.talvor.si10", {{"talvor"}, "/"}, [](HandOver) {}));
    first.refuse_hand_overs();
    InstanceWait wait;
    wait.patience = std::chrono::milliseconds(300);
    auto start = std::async(std::launch::async, [&] {
        SingleInstance second;
        return second.claim(
            "com.talvor.si10", {{"talvor"}, "/"}, [](HandOver) {}, wait);
    });
    // The first answers on this thread's loop.
    while (start.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE);
    auto outcome = start.get();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "the running instance did not end in time");
}

TEST(SingleInstance, ASocketLeftByAnEndedProcessIsTakenOver) {
    const auto dir = instance_dir("com.talvor.si2");
    ASSERT_TRUE(ensure_private_dir(dir).has_value());
    const auto path = dir / "instance.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the file stays, nobody listens

    SingleInstance instance;
    auto claimed = instance.claim("com.talvor.si2", {{"talvor"}, "/"}, [](HandOver) {});
    ASSERT_TRUE(claimed.has_value()) << claimed.error();
    EXPECT_EQ(*claimed, SingleInstance::Outcome::claimed);
}

TEST(SingleInstance, RefusesToDeleteAFileThatIsNotItsSocket) {
    const auto dir = instance_dir("com.talvor.si3");
    ASSERT_TRUE(ensure_private_dir(dir).has_value());
    std::ofstream(dir / "instance.sock") << "not a socket";
    SingleInstance instance;
    EXPECT_FALSE(instance.claim("com.talvor.si3", {{"talvor"}, "/"}, [](HandOver) {}).has_value());
    EXPECT_TRUE(fs::is_regular_file(dir / "instance.sock"));
}

TEST(SingleInstance, TheFolderFallsBackToTheCacheWithoutARuntimeDir) {
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(instance_dir("com.talvor.x"), fs::path(runtime) / "com.talvor.x");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(instance_dir("com.talvor.x"), xdg_cache_home() / "com.talvor.x");
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(instance_dir("com.talvor.x"), xdg_cache_home() / "com.talvor.x");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TEST(PrivateDir, RefusesFoldersOthersCouldTamperWith) {
    const auto base = xdg_cache_home() / "private-check";
    fs::create_directories(base);
    EXPECT_TRUE(ensure_private_dir(base / "fresh").has_value());

    fs::create_directories(base / "open");
    fs::permissions(base / "open", fs::perms::all, fs::perm_options::replace);
    EXPECT_FALSE(ensure_private_dir(base / "open").has_value());

    fs::create_directory_symlink(base / "fresh", base / "link");
    EXPECT_FALSE(ensure_private_dir(base / "link").has_value());

    std::ofstream(base / "file") << "x";
    EXPECT_FALSE(ensure_private_dir(base / "file").has_value());
}

TEST(HandOverMessage, RoundTripsAndRefusesMalformedMessages) {
    const HandOver line{{"/usr/bin/talvor", "", "talvor://x?y=\"z\"", "😀\n"}, "/home/u"};
    const auto decoded = decode_hand_over(encode_hand_over(line));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->argv, line.argv);
    EXPECT_EQ(decoded->cwd, line.cwd);

    // Arguments need not be UTF-8 on Linux; they arrive with the bad bytes replaced.
    const auto replaced = decode_hand_over(encode_hand_over({{"a\xff"}, "/"}));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->argv[0], "a\xEF\xBF\xBD");

    const auto whole = encode_hand_over(line);
    const std::string bad[] = {
        "",
        whole.substr(0, whole.size() - 1),
        whole + "x",
        std::string("\0\0\0\x02{}", 6),
        std::string("\0\0\0\x16", 4) + "{\"argv\":[1],\"cwd\":\"/\"}",
        std::string("\x7F\0\0\0", 4),
    };
    for (const auto& message : bad)
        EXPECT_FALSE(decode_hand_over(message).has_value());
}

// The later start's activation token travels as one more member; a message without it (an older
// start's) still reads, and a member that is no token is refused rather than passed to GTK.
TEST(HandOverMessage, CarriesTheActivationToken) {
    EXPECT_EQ(
        decode_hand_over(encode_hand_over({{"talvor"}, "/", "a1b2c3_TIME123"}))->activation_token,
        "a1b2c3_TIME123");
    const auto without = encode_hand_over({{"talvor"}, "/"});
    EXPECT_EQ(without.find("activationToken"), std::string::npos);
    EXPECT_EQ(decode_hand_over(without)->activation_token, std::nullopt);

    const auto framed = [](const std::string& json) {
        const auto n = static_cast<unsigned char>(json.size());
        return std::string("\0\0\0", 3) + static_cast<char>(n) + json;
    };
    EXPECT_EQ(decode_hand_over(framed(R"({"argv":[],"cwd":"/","activationToken":"t"})"))
                  ->activation_token,
              "t");
    for (const char* token : {R"(1)", R"(null)", R"("")", R"("has space")", R"("new\nline")"}) {
        const std::string json =
            std::string(R"({"argv":[],"cwd":"/","activationToken":)") + token + "}";
        EXPECT_FALSE(decode_hand_over(framed(json)).has_value()) << token;
    }
    EXPECT_FALSE(
        decode_hand_over(encode_hand_over({{"talvor"}, "/", std::string(1025, 'x')})).has_value());
}
