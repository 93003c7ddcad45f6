// The loopback sign-in listener: the begin and cancel bodies, the listener thread, and the
// strict check of the one request it accepts.
#include "bridge/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/callback_page.hpp"
#include "bridge/url.hpp"
#include "bridge/utf8.hpp"

namespace talvor::bridge {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t read_size = 1'024;
constexpr std::size_t head_limit = 8'192;
// How long a finished connection may still deliver leftovers before it is closed: closing
// with unread bytes would reset it and could cost the browser our answer.
constexpr std::chrono::milliseconds drain_time{100};
// Linux allows 15 bytes plus the terminating zero.
constexpr std::size_t thread_name_limit = 15;

// Sent as plain text for each kind of refusal, so the answer does not tell which check failed.
constexpr std::string_view error_text = "Invalid sign-in callback. Start again from Talvor.";

// What one listener thread needs, passed to it by value so that nothing depends on the caller's
// stack. The thread owns the socket and closes it when it ends; the cancel flag is shared with the
// slot.
struct ListenerContext {
    int socket = -1;
    std::string state;
    CancelFlag cancel;
    OnAuthCallback on_callback;
    LoopbackLimits limits;
};

bool cancelled(const CancelFlag& flag) {
    // Relaxed order is enough, as the flag says only "stop" and publishes no other data.
    return flag->load(std::memory_order_relaxed);
}

void set_thread_name(std::string_view name) {
    // A longer name would be refused as a whole, so it is cut: "talvor-auth-loopback" becomes
    // "talvor-auth-loo".
    std::string shortened(name.substr(0, thread_name_limit));
    pthread_setname_np(pthread_self(), shortened.c_str());
}

bool set_timeout(int fd, int option, std::chrono::microseconds value) {
    if (value.count() <= 0)
        return false;  // zero would mean "wait forever"
    timeval tv{};
    // Whole seconds and the rest are split: 1,500,000 microseconds become 1 s and 500,000 us.
    tv.tv_sec = static_cast<time_t>(value.count() / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(value.count() % 1'000'000);
    return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

std::optional<std::uint16_t> local_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    return ntohs(address.sin_port);
}

// Reads until the blank line ending the head, within the deadline and the size limit.
std::optional<std::string> receive_head(int fd, Clock::time_point deadline) {
    std::string buffer;
    char chunk[read_size];
    for (;;) {
        // The whole buffer is searched again after each read, so a blank line split between two
        // reads is still found. Bytes that arrived after it are returned too.
        if (buffer.size() >= 4 && buffer.find("\r\n\r\n") != std::string::npos)
            return buffer;
        if (buffer.size() >= head_limit)
            return std::nullopt;
        // Each read gets only the time still left, so a client sending one byte at a time cannot
        // stretch the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (!set_timeout(fd, SO_RCVTIMEO, left))
            return std::nullopt;
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        // Exactly 8,192 bytes are allowed if they contain the blank line; one more refuses the
        // request, even when the blank line is among them.
        if (buffer.size() + static_cast<std::size_t>(n) > head_limit)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL: a browser that already went away must not raise SIGPIPE.
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // An error or a send timeout drops the rest of the answer; the caller is not told and
        // carries on.
        if (n <= 0)
            return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

void close_connection(int fd) {
    // Ends our sending side first, so the browser sees the end of the answer while we still read.
    shutdown(fd, SHUT_WR);
    char sink[read_size];
    const auto until = Clock::now() + drain_time;
    std::size_t drained = 0;
    // Draining stops at whichever comes first: the peer closing, 100 ms in total, or 64 reads'
    // worth (65,536 bytes). A peer that keeps sending thus cannot hold the listener here.
    while (drained < 64 * read_size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
        if (!set_timeout(fd, SO_RCVTIMEO, left))
            break;
        const ssize_t n = recv(fd, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        drained += static_cast<std::size_t>(n);
    }
    close(fd);
}

// Handles one connection; true when it carried the valid callback and the listener is done.
bool handle_connection(int fd, const ListenerContext& context, std::uint16_t port) {
    std::optional<std::string> address;
    // The socket is made blocking so that the send and receive timeouts govern the waiting. If
    // this fails, nothing is read and the answer is the error text.
    const int flags = fcntl(fd, F_GETFL);
    const bool blocking = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    if (blocking && set_timeout(fd, SO_SNDTIMEO, context.limits.send_timeout)) {
        const auto deadline = Clock::now() + context.limits.head_deadline;
        if (auto head = receive_head(fd, deadline)) {
            address = callback_address_from_request(*head, port, context.state);
        }
    }
    // A listener that was stopped meanwhile must not take the callback; it ends at its next
    // flag check.
    const bool accepted = address.has_value() && !cancelled(context.cancel);
    // The browser is answered before the callback runs, so a slow callback does not delay the
    // page.
    write_all(fd, callback_response(accepted));
    // The flag is read again because writing may have taken a while, and a listener cancelled
    // meanwhile must not hand the address on.
    if (accepted && !cancelled(context.cancel)) {
        try {
            context.on_callback(*address);
        } catch (...) {
            // Handing on is best effort; the browser already has its answer.
        }
    }
    close_connection(fd);
    return accepted;
}

// Accept errors that concern one connection only, not the listening socket.
bool is_transient_accept_error(int error) {
    switch (error) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

// Body of the listener thread. Each way out of the loop leads to the close at the end, so the
// socket is released exactly once.
void serve_auth_callback(ListenerContext context) {
    set_thread_name("talvor-auth-loopback");
    const auto port = local_port(context.socket);
    if (port) {
        const auto start = Clock::now();
        for (;;) {
            // Flag and lifetime are checked before each accept. A connection already being handled
            // is finished first, so the thread can outlast its lifetime by that much.
            if (cancelled(context.cancel))
                break;
            if (Clock::now() - start >= context.limits.lifetime)
                break;
            const int fd = accept4(context.socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // The listening socket is non-blocking: with no connection waiting, the thread
                // sleeps for one idle pause and then looks at the flag again.
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    std::this_thread::sleep_for(context.limits.idle_pause);
                    continue;
                }
                if (is_transient_accept_error(errno))
                    continue;
                break;
            }
            // A refused request returns false, so a stray or forged one does not use up the
            // listener.
            if (handle_connection(fd, context, *port))
                break;
        }
    }
    close(context.socket);
}

// --- request checks ----------------------------------------------------------------------

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the code point starting at `i` of valid UTF-8; gives it and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    // Bytes go through unsigned char, since a negative char would spoil the comparisons and shifts
    // below.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return {c, 1};
    if (c < 0xE0)
        return {char32_t(c & 0x1F) << 6 | (b(i + 1) & 0x3F), 2};
    if (c < 0xF0) {
        // E2 80 83 gives 0x2000 | 0 | 3 = U+2003, which is_unicode_space accepts.
        return {char32_t(c & 0x0F) << 12 | char32_t(b(i + 1) & 0x3F) << 6 | (b(i + 2) & 0x3F), 3};
    }
    return {char32_t(c & 0x07) << 18 | char32_t(b(i + 1) & 0x3F) << 12 |
                char32_t(b(i + 2) & 0x3F) << 6 | (b(i + 3) & 0x3F),
            4};
}

std::string_view trim_unicode_space(std::string_view s) {
    while (!s.empty()) {
        const auto [c, length] = decode_at(s, 0);
        if (!is_unicode_space(c))
            break;
        s.remove_prefix(length);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        // Steps back over continuation bytes (10xxxxxx) to the first byte of the last code point,
        // where decode_at must start.
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        const auto [c, length] = decode_at(s, start);
        if (!is_unicode_space(c))
            break;
        s.remove_suffix(length);
    }
    return s;
}

std::vector<std::string_view> split_on(std::string_view s, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(separator);
        // The remainder is added even when empty, so the result has at least one part and callers
        // may read the first. The parts are views into the input.
        if (at == std::string_view::npos) {
            parts.push_back(s);
            return parts;
        }
        parts.push_back(s.substr(0, at));
        s.remove_prefix(at + separator.size());
    }
}

}  // namespace

// Exactly 43 characters from letters, digits, "-" and "_", none of which needs escaping in a
// query. Both the state and the code must have this form.
bool is_callback_token(std::string_view text) {
    if (text.size() != 43)
        return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<std::string> callback_address_from_request(std::string_view head, std::uint16_t port,
                                                         std::string_view expected_state) {
    // Must come first: decode_at reads the following bytes of a code point without checking that
    // they exist.
    if (!is_valid_utf8(head))
        return std::nullopt;
    const auto lines = split_on(head, "\r\n");

    // Each single space separates, so a doubled space gives a fourth, empty part and the request
    // is refused.
    const auto request_line = split_on(lines[0], " ");
    if (request_line.size() != 3 || request_line[0] != "GET")
        return std::nullopt;
    if (request_line[2] != "HTTP/1.1" && request_line[2] != "HTTP/1.0")
        return std::nullopt;
    const std::string_view target = request_line[1];

    const std::string authority = "127.0.0.1:" + std::to_string(port);
    int hosts = 0;
    bool host_matches = false;
    // Stops at the blank line that ends the head, so later bytes are not taken for headers.
    for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const auto name = lines[i].substr(0, colon);
        const auto value = trim_unicode_space(lines[i].substr(colon + 1));
        if (equals_ignore_ascii_case(name, "host")) {
            ++hosts;
            // The port is part of the comparison, so a Host without it fails. A second Host header
            // is refused through the count, whichever of the two matches.
            host_matches = value == authority;
        } else if (equals_ignore_ascii_case(name, "content-length")) {
            // A request with content is refused; an explicit length of "0" is the one form let
            // through.
            if (value != "0")
                return std::nullopt;
        } else if (equals_ignore_ascii_case(name, "transfer-encoding")) {
            return std::nullopt;
        }
    }
    // Another Host would mean a page in the browser reached us under a name of its own.
    if (hosts != 1 || !host_matches)
        return std::nullopt;

    if (target.size() < 15 || !target.starts_with("/auth/callback?"))
        return std::nullopt;
    // The prefix test saw the raw target; parsing it as a full address lets the path be checked as
    // the parser understands it and a fragment be refused.
    const auto url = parse_url("http://" + authority + std::string(target));
    if (!url || url->path != "/auth/callback" || url->fragment)
        return std::nullopt;

    const auto pairs = parse_form(url->query.value_or(""));
    // Exactly two pairs, so an extra parameter is refused. The checks below then require one code
    // and one state: two codes fail as a duplicate, a code with an unknown name for want of a
    // state.
    if (pairs.size() != 2)
        return std::nullopt;
    // These point into the pairs, which must stay unchanged while they are used.
    const std::string* code = nullptr;
    const std::string* state = nullptr;
    for (const auto& [name, value] : pairs) {
        if (name == "code") {
            if (code)
                return std::nullopt;
            code = &value;
        } else if (name == "state") {
            if (state)
                return std::nullopt;
            state = &value;
        }
    }
    if (!code || !state)
        return std::nullopt;
    // The state ties the callback to the sign-in that began this listener; another attempt's state
    // is refused even if well formed.
    if (!is_callback_token(*code) || *state != expected_state)
        return std::nullopt;
    // Rebuilt from the two checked values rather than copied from the request, so the order is
    // code, then state, however the browser sent them.
    return "talvor://auth/callback?" +
           serialize_form({{"code", *code}, {"state", std::string(expected_state)}});
}

std::string callback_response(bool accepted) {
    const std::string_view body = accepted ? callback_page() : error_text;
    std::string response = accepted ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n";
    response += accepted ? "Content-Type: text/html; charset=utf-8\r\n"
                         : "Content-Type: text/plain; charset=utf-8\r\n";
    // Counted in bytes, as HTTP requires, from the very text appended below.
    response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response +=
        "Cache-Control: no-store\r\n"
        "Referrer-Policy: no-referrer\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
        "frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n"
        "Connection: close\r\n"
        "\r\n";
    response += body;
    return response;
}

std::expected<std::string, std::string> begin_auth_callback(AuthCallback& slot,
                                                            std::string_view state,
                                                            OnAuthCallback on_callback,
                                                            const LoopbackLimits& limits) {
    // Checked before the slot is touched, so a malformed state leaves a running listener alone.
    if (!is_callback_token(state))
        return std::unexpected("VALIDATION_FAILED");
    auto held = slot.listener.lock_or("AUTH_UNAVAILABLE");
    if (!held)
        return std::unexpected(std::move(held.error()));
    // The slot stays locked until return, so two calls cannot both replace the listener. From here
    // on a failure leaves the slot empty, with the old listener already told to stop.
    CancelFlag& current = **held;
    if (current) {
        // The old listener notices within one idle pause and ends by itself.
        current->store(true, std::memory_order_relaxed);
        current.reset();
    }

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected("AUTH_UNAVAILABLE");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which local_port reads back below.
    address.sin_port = 0;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       listen(fd, SOMAXCONN) == 0;
    // A failed step passes its failure down to the port, so one check and one close cover them
    // all.
    const int flags = bound ? fcntl(fd, F_GETFL) : -1;
    const bool non_blocking = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    const auto port = non_blocking ? local_port(fd) : std::nullopt;
    if (!port) {
        close(fd);
        return std::unexpected("AUTH_UNAVAILABLE");
    }

    auto flag = std::make_shared<std::atomic<bool>>(false);
    try {
        // The socket is already listening, so a browser that connects before the thread first
        // accepts waits in the queue. The thread gets its own copy of the state, as the caller's
        // view may not outlive this call.
        std::thread(serve_auth_callback,
                    ListenerContext{fd, std::string(state), flag, std::move(on_callback), limits})
            .detach();
    } catch (const std::system_error&) {
        // No thread was started, so the socket is still ours to close.
        close(fd);
        return std::unexpected("AUTH_UNAVAILABLE");
    }
    // Stored only once the thread runs, so the slot does not hold a flag that no listener watches.
    current = std::move(flag);
    return "http://127.0.0.1:" + std::to_string(*port) + "/auth/callback";
}

std::expected<void, std::string> cancel_auth_callback(AuthCallback& slot) {
    auto held = slot.listener.lock_or("AUTH_UNAVAILABLE");
    if (!held)
        return std::unexpected(std::move(held.error()));
    CancelFlag& current = **held;
    // With no listener in the slot this still succeeds, so cancelling twice is harmless. It only
    // raises the flag and does not wait: the thread closes the port itself a little later.
    if (current) {
        current->store(true, std::memory_order_relaxed);
        current.reset();
    }
    return {};
}

}  // namespace talvor::bridge
