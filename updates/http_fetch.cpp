// libcurl transfer with manual redirect handling and a streamed body.
#include "updates/http_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/task_pool.hpp"

namespace talvor::updates {

namespace {

// Performs one GET as a loop of single libcurl transfers, one per redirect hop, all sharing one
// deadline. Each hop has its own Transfer, which the header and write callbacks fill and read
// through their user pointer. Redirects are not left to libcurl: fetch reads the target, applies
// the caller's rule and starts the next hop itself. The caller's callbacks see the head and body
// of a 2xx answer and nothing of the hops before it.
void global_init() {
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// State of one hop, reached by the callbacks through a raw pointer, so it must outlive
// curl_easy_perform. The two callback pointers refer to fetch's own parameters and are not owned.
struct Transfer {
    CURL* curl = nullptr;
    FetchHead head;
    bool head_delivered = false;
    bool stopped = false;
    const std::function<void(const FetchHead&)>* on_head = nullptr;
    const std::function<bool(std::span<const char>)>* on_body = nullptr;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// Folds ASCII letters alone, independent of the locale, which is enough for header names.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// libcurl calls this once per header line, status lines included. Returning anything but the full
// size would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or an interim 1xx): forget the previous one's headers.
        t->head.content_length.reset();
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && iequals(line.substr(0, colon), "content-length")) {
        // An unreadable length becomes nullopt, the same as an absent header, so it does not fail
        // the transfer.
        t->head.content_length = parse_content_length(trim(line.substr(colon + 1)));
    }
    return size * count;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    // The piece is reported as consumed although it is dropped; a smaller count would make libcurl
    // fail the transfer, and the redirect could not be followed.
    if (status < 200 || status > 299)
        return n;  // redirect or error bodies are not wanted
    // The head is handed over with the first body piece, when all headers are in, so the caller
    // knows the announced length before it gets any bytes.
    if (!t->head_delivered) {
        t->head.status = status;
        t->head_delivered = true;
        if (*t->on_head)
            (*t->on_head)(t->head);
    }
    if (*t->on_body && !(*t->on_body)(std::span<const char>(data, n))) {
        // Returning 0 makes libcurl end with a write error; the flag lets fetch tell this wish to
        // stop from a real failure.
        t->stopped = true;
        return 0;
    }
    return n;
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!value.empty() && value.front() == '+')
        value.remove_prefix(1);
    // Reached for an empty value and also for a lone "+".
    if (value.empty())
        return std::nullopt;
    std::uint64_t out = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so out never wraps. With out at 1844674407370955161, a digit 5
        // gives exactly UINT64_MAX and passes, while a digit 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (out > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        out = out * 10 + digit;
    }
    return out;
}

std::expected<FetchHead, FetchError> fetch(
    const FetchRequest& request, const std::function<void(const FetchHead&)>& on_head,
    const std::function<bool(std::span<const char>)>& on_body) {
    global_init();
    // Fixed once before the loop, so redirects use up the same time and cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    std::string url = request.url;

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& h : request.headers) {
        // The append returns the head of the same list, so ownership is given up first; otherwise
        // reset would free the list it has just extended.
        headers.reset(curl_slist_append(headers.release(), h.c_str()));
    }
    std::unique_ptr<curl_slist, ListDeleter> connect_to;
    for (const auto& entry : request.transport.connect_to) {
        connect_to.reset(curl_slist_append(connect_to.release(), entry.c_str()));
    }

    for (int hop = 0;; ++hop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left already counts as expired.
        if (left.count() <= 0)
            return std::unexpected(FetchError::transport);

        std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
        if (!curl)
            return std::unexpected(FetchError::transport);
        Transfer t;
        t.curl = curl.get();
        t.on_head = &on_head;
        t.on_body = &on_body;
        CURL* h = curl.get();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        // Following is off so that each target passes the checks below before any connection to it
        // is made.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // A transfer given up while the name is still being looked up leaves the lookup's thread
        // to end by itself, instead of waiting for the name server's own time limit.
        curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
        // libcurl reads a timeout of 0 as no limit, hence the lower bound of 1.
        curl_easy_setopt(
            h, CURLOPT_TIMEOUT_MS,
            static_cast<long>(std::max<long long>(1, static_cast<long long>(left.count()))));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        if (!request.user_agent.empty()) {
            curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
        }
        if (!request.transport.ca_file.empty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, request.transport.ca_file.c_str());
        }
        if (connect_to)
            curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        // The program is ending: the transfer gives up rather than hold it until its time limit.
        curl_easy_setopt(
            h, CURLOPT_XFERINFOFUNCTION,
            +[](void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                // A nonzero answer makes libcurl abort, which fetch then reports as a transport
                // error.
                return fw::TaskPool::stopping_here() ? 1 : 0;
            });
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

        const CURLcode code = curl_easy_perform(h);
        // Must come before the code check: a stopped transfer also ends with an error code and
        // would otherwise be reported as transport.
        if (t.stopped)
            return std::unexpected(FetchError::stopped);
        if (code != CURLE_OK)
            return std::unexpected(FetchError::transport);

        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status <= 399) {
            char* location = nullptr;
            // libcurl gives the target as an absolute address even when the header was relative.
            // Without a Location header the pointer stays null, and the 3xx answer is returned
            // like any other final one.
            curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
            if (location) {
                // With max_redirects at 10, hops 0 to 9 may each lead on, and a redirect answered
                // at hop 10 is refused.
                if (hop >= request.max_redirects) {
                    return std::unexpected(FetchError::redirect_refused);
                }
                auto target = parse_url(location);
                if (!target || target->scheme != "https" ||
                    (request.redirect_allowed && !request.redirect_allowed(*target))) {
                    return std::unexpected(FetchError::redirect_refused);
                }
                // Copies the address before the handle, which owns the location text, is destroyed
                // at the end of this pass.
                url = target->href;
                continue;
            }
        }
        // Answers such as 404 also end here as a success of fetch, so the caller has to look at
        // the status.
        t.head.status = status;
        if (!t.head_delivered && status >= 200 && status <= 299) {
            // An empty body never reaches the write callback.
            t.head_delivered = true;
            if (on_head)
                on_head(t.head);
        }
        return t.head;
    }
}

}  // namespace talvor::updates
