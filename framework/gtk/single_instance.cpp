// Single instance over a Unix socket.
#include "framework/gtk/single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/gtk/activation_token.hpp"
#include "framework/gtk/xdg_paths.hpp"

namespace talvor::fw::gtk {

namespace {

constexpr std::size_t max_message = 1u << 20;
constexpr int io_timeout_seconds = 5;
// The running instance's answers: it took the command line, or it is ending and did not.
constexpr char ack = '\x06';
constexpr char ending = '\x15';
// How often a start that waits for an ending instance looks again.
constexpr auto wait_step = std::chrono::milliseconds(50);

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd >= 0)
                ::close(fd);
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

bool peer_is_this_user(int fd) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == ::geteuid();
}

void set_timeouts(int fd) {
    timeval timeout{io_timeout_seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Two starts at the same moment must not both decide they are first: the check and the bind
// happen under an exclusive lock on a file beside the socket.
std::expected<Fd, std::string> lock_instance(const std::filesystem::path& dir) {
    Fd lock(
        ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.fd < 0)
        return std::unexpected(errno_text("cannot open the instance lock"));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return std::unexpected(errno_text("cannot lock the instance"));
        }
        if (std::chrono::steady_clock::now() > give_up) {
            return std::unexpected("another start holds the instance lock");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lock;
}

// Held (shared) by the running instance for its whole life; a start that can take it
// (exclusively) knows that no instance runs any more.
std::expected<Fd, std::string> open_alive_lock(const std::filesystem::path& dir) {
    Fd lock(
        ::open((dir / "instance.alive").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.fd < 0)
        return std::unexpected(errno_text("cannot open the instance's life lock"));
    return lock;
}

// The life lock taken exclusively: there only while no instance lives. Empty while one does.
std::expected<std::optional<Fd>, std::string> take_alive_lock(const std::filesystem::path& dir) {
    auto lock = open_alive_lock(dir);
    if (!lock)
        return std::unexpected(lock.error());
    while (::flock(lock->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::optional<Fd>{};
        if (errno != EINTR)
            return std::unexpected(errno_text("cannot lock the instance's life lock"));
    }
    return std::optional<Fd>{std::move(*lock)};
}

bool instance_gone(const std::filesystem::path& dir) {
    auto lock = take_alive_lock(dir);
    return lock && lock->has_value();  // let go as the descriptor closes
}

// Who holds the instance: each instance writes a mark of its own into the life lock's file as it
// claims, so that a start waiting on one instance sees another take its place. Empty when
// unreadable (or left by an instance that wrote none).
std::string holder_mark(const std::filesystem::path& dir) {
    Fd file(::open((dir / "instance.alive").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.fd < 0)
        return {};
    char text[128];
    ssize_t got = 0;
    do {
        got = ::pread(file.fd, text, sizeof text, 0);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

std::string new_holder_mark() {
    std::random_device random;
    const auto nonce = (std::uint64_t{random()} << 32) | random();
    return std::to_string(::getpid()) + " " + std::to_string(nonce) + "\n";
}

struct Listening {
    int socket;
    int alive;
};

// Becomes the running instance: listens on the socket and holds the life lock, taken (exclusively)
// by the caller once no instance lived any more.
std::expected<Listening, std::string> listen_at(Fd fd, const std::filesystem::path& path,
                                                const sockaddr_un& address, Fd alive) {
    // Nobody listens: a socket left by a process that ended is removed, anything else is not
    // ours to delete.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            return std::unexpected(path.string() + " exists and is not a socket");
        }
        ::unlink(path.c_str());
    }
    const std::string mark = new_holder_mark();
    if (::ftruncate(alive.fd, 0) != 0 ||
        ::pwrite(alive.fd, mark.data(), mark.size(), 0) != static_cast<ssize_t>(mark.size())) {
        return std::unexpected(errno_text("cannot mark the instance's life lock"));
    }
    // Shared from now on: a start that waits tries it exclusively, and gets it only once this
    // process has gone.
    while (::flock(alive.fd, LOCK_SH) != 0) {
        if (errno != EINTR)
            return std::unexpected(errno_text("cannot lock the instance's life lock"));
    }
    if (::bind(fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::unexpected(errno_text("cannot bind the instance socket"));
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(fd.fd, 16) != 0)
        return std::unexpected(errno_text("cannot listen for starts"));
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) | O_NONBLOCK);
    return Listening{fd.release(), alive.release()};
}

// What a later start learns of the instance it found.
enum class Answer { taken, ending, none };

// Sends the command line and waits for the answer, at most the io time-out; the connection stays
// open so that a late answer still arrives while the start goes on waiting (see claim).
Answer hand_over_to(int fd, const HandOver& hand_over) {
    if (!write_all(fd, encode_hand_over(hand_over)))
        return Answer::none;
    pollfd watch{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&watch, 1, io_timeout_seconds * 1000);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return Answer::none;
    char answer = 0;
    if (::recv(fd, &answer, 1, 0) != 1)
        return Answer::none;
    return answer == ack ? Answer::taken : answer == ending ? Answer::ending : Answer::none;
}

// One connection of a later start, read without blocking the event loop.
struct Peer {
    SingleInstance::Handler* handler;
    const bool* refusing;
    int fd;
    std::string buffer;
    guint io_source = 0;
    guint timeout_source = 0;

    ~Peer() {
        if (io_source)
            g_source_remove(io_source);
        if (timeout_source)
            g_source_remove(timeout_source);
        ::close(fd);
    }
};

gboolean on_peer_timeout(gpointer data) {
    auto* peer = static_cast<Peer*>(data);
    peer->timeout_source = 0;
    delete peer;
    return G_SOURCE_REMOVE;
}

gboolean on_peer_readable(gint, GIOCondition, gpointer data) {
    auto* peer = static_cast<Peer*>(data);
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::recv(peer->fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            peer->buffer.append(chunk, static_cast<std::size_t>(got));
            if (peer->buffer.size() > max_message + 4)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (peer->buffer.size() < 4)
                return G_SOURCE_CONTINUE;
            const auto* head = reinterpret_cast<const unsigned char*>(peer->buffer.data());
            const std::size_t length = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                                       (std::size_t{head[2]} << 8) | std::size_t{head[3]};
            if (length > max_message)
                break;
            if (peer->buffer.size() < 4 + length)
                return G_SOURCE_CONTINUE;
        }
        break;  // end of stream, an error or a complete message
    }
    peer->io_source = 0;
    auto decoded = decode_hand_over(peer->buffer);
    if (decoded && *peer->refusing) {
        // The window the start would bring back goes with this process: the start waits for
        // it to end and runs on its own.
        write_all(peer->fd, std::string_view(&ending, 1));
        delete peer;
    } else if (decoded) {
        write_all(peer->fd, std::string_view(&ack, 1));
        auto* handler = peer->handler;
        delete peer;
        (*handler)(std::move(*decoded));
    } else {
        delete peer;
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

std::string encode_hand_over(const HandOver& hand_over) {
    nlohmann::json message{{"argv", hand_over.argv}, {"cwd", hand_over.cwd}};
    if (hand_over.activation_token)
        message["activationToken"] = *hand_over.activation_token;
    const std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto length = static_cast<std::uint32_t>(text.size());
    std::string out;
    out.push_back(static_cast<char>((length >> 24) & 0xFF));
    out.push_back(static_cast<char>((length >> 16) & 0xFF));
    out.push_back(static_cast<char>((length >> 8) & 0xFF));
    out.push_back(static_cast<char>(length & 0xFF));
    return out + text;
}

std::expected<HandOver, std::string> decode_hand_over(std::string_view message) {
    if (message.size() < 4)
        return std::unexpected("the message is cut short");
    const auto* head = reinterpret_cast<const unsigned char*>(message.data());
    const std::size_t length = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                               (std::size_t{head[2]} << 8) | std::size_t{head[3]};
    if (length > max_message)
        return std::unexpected("the message is too long");
    if (message.size() != 4 + length)
        return std::unexpected("the message has the wrong length");
    const auto json = nlohmann::json::parse(message.substr(4), nullptr, false);
    if (!json.is_object() || !json.contains("argv") || !json["argv"].is_array() ||
        !json.contains("cwd") || !json["cwd"].is_string()) {
        return std::unexpected("the message is not a command line");
    }
    HandOver out;
    for (const auto& arg : json["argv"]) {
        if (!arg.is_string())
            return std::unexpected("the message is not a command line");
        out.argv.push_back(arg.get<std::string>());
    }
    out.cwd = json["cwd"].get<std::string>();
    if (json.contains("activationToken")) {
        const auto& token = json["activationToken"];
        if (!token.is_string() || !is_activation_token(token.get<std::string>()))
            return std::unexpected("the message's activation token is not one");
        out.activation_token = token.get<std::string>();
    }
    return out;
}

std::filesystem::path instance_dir(const std::string& identifier) {
    const auto runtime = xdg_runtime_dir();
    if (!runtime.empty())
        return runtime / identifier;
    return app_cache_dir(identifier);
}

std::expected<SingleInstance::Outcome, std::string> SingleInstance::claim(
    const std::string& identifier, const HandOver& hand_over, Handler handler,
    const InstanceWait& waiting) {
    const auto dir = instance_dir(identifier);
    if (auto ok = ensure_private_dir(dir); !ok)
        return std::unexpected(ok.error());
    const auto path = dir / "instance.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) {
        return std::unexpected("the instance socket path is too long: " + path.string());
    }
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);

    const auto give_up_at = std::chrono::steady_clock::now() + waiting.patience;
    bool told = false;
    bool silent_once = false;
    for (;;) {
        Fd fd(-1);
        std::string holder;
        {
            auto lock = lock_instance(dir);
            if (!lock)
                return std::unexpected(lock.error());
            holder = holder_mark(dir);
            fd = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            if (fd.fd < 0)
                return std::unexpected(errno_text("cannot create the instance socket"));
            if (::connect(fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                if (errno != ECONNREFUSED && errno != ENOENT)
                    return std::unexpected(errno_text("cannot reach the instance socket"));
                // Nobody listens. Claimed only once the last instance has gone: one that has let
                // its socket go on its way out still lives, and this start waits for it.
                auto alive = take_alive_lock(dir);
                if (!alive)
                    return std::unexpected(alive.error());
                if (alive->has_value()) {
                    auto listening = listen_at(std::move(fd), path, address, std::move(**alive));
                    if (!listening)
                        return std::unexpected(listening.error());
                    listen_fd_ = listening->socket;
                    alive_fd_ = listening->alive;
                    socket_path_ = path;
                    handler_ = std::move(handler);
                    source_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_accept, this);
                    return Outcome::claimed;
                }
                fd = Fd(-1);
            } else if (!peer_is_this_user(fd.fd)) {
                return std::unexpected("the instance socket is held by another user");
            }
        }
        // The answer is awaited outside the lock: other starts may look meanwhile.
        Answer answer = Answer::ending;
        if (fd.fd >= 0) {
            set_timeouts(fd.fd);
            answer = hand_over_to(fd.fd, hand_over);
            if (answer == Answer::taken)
                return Outcome::handed_over;
            if (answer == Answer::none && instance_gone(dir)) {
                // It read the command line and went without a word: no instance runs any more,
                // and this start claims it. One that is still silent the second time is no
                // instance of this program.
                if (std::exchange(silent_once, true))
                    return std::unexpected("the running instance did not take the hand-over");
                continue;
            }
        }
        // The instance is ending, or its loop has (or it is too busy to answer yet): wait until it
        // has gone, or until another start has taken its place (which this one then hands over
        // to). A late "taken" still counts.
        if (!told && waiting.on_wait)
            waiting.on_wait();
        told = true;
        bool listening = answer == Answer::none;
        for (;;) {
            if (waiting.give_up && waiting.give_up())
                return Outcome::withdrawn;
            if (std::chrono::steady_clock::now() >= give_up_at)
                return std::unexpected("the running instance did not end in time");
            // A descriptor below zero is not watched: the step is then only a pause.
            pollfd watch{listening ? fd.fd : -1, POLLIN, 0};
            if (::poll(&watch, 1, static_cast<int>(wait_step.count())) > 0) {
                char late = 0;
                const ssize_t got = ::recv(fd.fd, &late, 1, MSG_DONTWAIT);
                if (got == 1 && late == ack)
                    return Outcome::handed_over;
                listening = got < 0 && (errno == EAGAIN || errno == EINTR);
            }
            if (instance_gone(dir) || holder_mark(dir) != holder)
                break;
        }
    }
}

gboolean SingleInstance::on_accept(gint, GIOCondition, gpointer self) {
    auto* instance = static_cast<SingleInstance*>(self);
    for (;;) {
        const int fd =
            ::accept4(instance->listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (!peer_is_this_user(fd)) {
            ::close(fd);
            continue;
        }
        auto* peer = new Peer{&instance->handler_, &instance->refusing_, fd};
        peer->io_source = g_unix_fd_add(
            fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_peer_readable, peer);
        peer->timeout_source = g_timeout_add_seconds(io_timeout_seconds, on_peer_timeout, peer);
    }
    return G_SOURCE_CONTINUE;
}

SingleInstance::~SingleInstance() {
    if (source_)
        g_source_remove(source_);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(socket_path_.c_str());
    }
    if (alive_fd_ >= 0)
        ::close(alive_fd_);
}

}  // namespace talvor::fw::gtk
