// libcurl behind the proxies' one-exchange client.
#include "bridge/http_client.hpp"

#include <curl/curl.h>

#include <mutex>
#include <utility>

#include "framework/task_pool.hpp"

namespace talvor::bridge {
namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
    std::vector<HttpHeader> headers;
    std::string body;
    std::size_t body_limit = 0;
    bool too_large = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    // A new status line starts a new head: interim 1xx answers leave nothing behind.
    if (line.starts_with("HTTP/")) {
        exchange.headers.clear();
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return length;
    exchange.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    // Checked before appending, so a hostile answer can never grow the buffer past its limit.
    if (exchange.body.size() + length > exchange.body_limit) {
        exchange.too_large = true;
        return 0;
    }
    exchange.body.append(data, length);
    return length;
}

// The program is ending: the exchange gives up rather than hold it until its time limit.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return fw::TaskPool::stopping_here() ? 1 : 0;
}

struct HeaderList {
    curl_slist* list = nullptr;
    bool failed = false;
    void add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) {
            failed = true;
            return;
        }
        list = next;
    }
    ~HeaderList() { curl_slist_free_all(list); }
};

}  // namespace

bool is_valid_header_value(std::string_view value) {
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    }
    return true;
}

const std::string* HttpResponse::first_header(std::string_view name) const {
    for (const auto& header : headers) {
        if (same_name(header.name, name))
            return &header.value;
    }
    return nullptr;
}

std::optional<HttpClient> HttpClient::create(std::chrono::milliseconds total_limit) {
    global_init();
    CURL* handle = curl_easy_init();
    if (!handle)
        return std::nullopt;
    return HttpClient(handle, total_limit);
}

HttpClient::HttpClient(void* handle, std::chrono::milliseconds total_limit)
    : handle_(handle), total_limit_(total_limit) {}

HttpClient::HttpClient(HttpClient&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), total_limit_(other.total_limit_) {}

HttpClient& HttpClient::operator=(HttpClient&& other) noexcept {
    if (this != &other) {
        if (handle_)
            curl_easy_cleanup(static_cast<CURL*>(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
        total_limit_ = other.total_limit_;
    }
    return *this;
}

HttpClient::~HttpClient() {
    if (handle_)
        curl_easy_cleanup(static_cast<CURL*>(handle_));
}

std::expected<HttpResponse, HttpFailure> HttpClient::send(const HttpRequest& request,
                                                          std::size_t body_limit) {
    auto* curl = static_cast<CURL*>(handle_);
    for (const auto& header : request.headers) {
        if (!is_valid_header_value(header.value))
            return std::unexpected(HttpFailure::transfer);
    }

    Exchange exchange;
    exchange.body_limit = body_limit;

    HeaderList headers;
    bool has_content_type = false;
    for (const auto& header : request.headers) {
        has_content_type = has_content_type || same_name(header.name, "content-type");
        // "Name;" is libcurl's way to send a header with an empty value; "Name:" would drop it.
        if (trim(header.value).empty()) {
            headers.add(header.name + ";");
        } else {
            headers.add(header.name + ": " + header.value);
        }
    }
    // libcurl would otherwise add headers of its own that the caller did not ask for.
    headers.add("Expect:");
    if (request.body && request.method != "HEAD" && !has_content_type) {
        headers.add("Content-Type:");
    }
    if (headers.failed)
        return std::unexpected(HttpFailure::transfer);

    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()));
    set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
    // A transfer given up while the name is still being looked up leaves the lookup's thread to
    // end by itself, instead of waiting for the name server's own time limit.
    set(curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L));
    set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    // The address is already normalised; libcurl must not reinterpret its dot segments.
    set(curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L));
    set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total_limit_.count())));
    set(curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list));
    set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header));
    set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange));
    set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body));
    set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange));
    set(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress));
    set(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L));

    if (request.method == "HEAD") {
        // A HEAD answer has no body, whatever length it declares: never wait for one. A HEAD
        // request has no defined content either, so a body given with it is not sent.
        set(curl_easy_setopt(curl, CURLOPT_NOBODY, 1L));
    } else if (request.body) {
        set(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body->size())));
        set(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data()));
        set(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    } else if (request.method == "GET") {
        set(curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L));
    } else {
        set(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    }
    if (!ok)
        return std::unexpected(HttpFailure::transfer);

    const CURLcode result = curl_easy_perform(curl);
    if (exchange.too_large)
        return std::unexpected(HttpFailure::too_large);
    if (result != CURLE_OK)
        return std::unexpected(HttpFailure::transfer);

    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 0 ||
        status > 65535) {
        return std::unexpected(HttpFailure::transfer);
    }
    HttpResponse response;
    response.status = static_cast<std::uint16_t>(status);
    response.headers = std::move(exchange.headers);
    response.body = std::move(exchange.body);
    return response;
}

}  // namespace talvor::bridge
