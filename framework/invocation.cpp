// Invocation, its one-shot Responder and the bridge's own answer texts.
#include "framework/invocation.hpp"

#include <mutex>

namespace talvor::fw {

// Settles a command call at most once and finds its arguments in the raw body. Copies of a
// Responder share one State, so whichever copy claims it first takes both sinks out under the
// mutex and calls one after the lock is released. Argument lookups go through an index built on
// the first request and kept with the invocation. The text helpers only build refusal messages;
// sending them is left to the caller.
struct Responder::State {
    std::mutex mutex;
    std::optional<AnswerSink> sink;
    JsonTextSink text_sink;
    bool answered = false;
};

Responder::Responder(AnswerSink sink, JsonTextSink text_sink) : state_(std::make_shared<State>()) {
    state_->sink.emplace(std::move(sink));
    state_->text_sink = std::move(text_sink);
}

// Marks the call answered and hands its sinks over; false when it was answered before.
bool Responder::claim(std::optional<AnswerSink>& sink, JsonTextSink& text_sink) const {
    // The test and the swap share one lock, so of two threads answering together exactly one gets
    // true. The sinks are only moved out here, so no foreign code runs under the mutex.
    std::lock_guard lock(state_->mutex);
    if (state_->answered)
        return false;
    state_->answered = true;
    sink.swap(state_->sink);
    text_sink.swap(state_->text_sink);
    return true;
}

bool Responder::respond(CommandResult result) const {
    std::optional<AnswerSink> sink;
    JsonTextSink text_sink;
    // After drop() the first claim still succeeds but brings back an empty optional, hence the
    // second test. The third catches an empty callable, which must not be called.
    if (!claim(sink, text_sink) || !sink || !*sink)
        return false;  // answered before, or dropped: nobody waits any more
    (*sink)(std::move(result));
    return true;
}

bool Responder::resolve_json_text(std::string json) const {
    std::optional<AnswerSink> sink;
    JsonTextSink text_sink;
    if (!claim(sink, text_sink) || !sink || !*sink)
        return false;
    // Text taken this way is not checked here; only the fallback below parses it.
    if (text_sink) {
        text_sink(std::move(json));
        return true;
    }
    // With exceptions off, bad text gives a discarded value instead of throwing, so the claimed
    // call still gets an answer.
    Json value = Json::parse(json, nullptr, false);
    if (value.is_discarded()) {
        (*sink)(std::unexpected(std::string("invalid JSON answer")));
    } else {
        (*sink)(std::move(value));
    }
    return true;
}

void Responder::drop() const {
    std::optional<AnswerSink> sink;
    JsonTextSink text_sink;
    // The lock is declared after the two locals and so released before they are destroyed:
    // whatever the sinks own is torn down outside the mutex. `answered` stays false, as dropping
    // is not answering.
    std::lock_guard lock(state_->mutex);
    sink.swap(state_->sink);
    text_sink.swap(state_->text_sink);
}

bool Responder::answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->answered;
}

namespace bridge_text {
namespace {
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts)
        out += part;
    return out;
}
}  // namespace
std::string not_found(std::string_view command) {
    return cat({"Command ", command, " not found"});
}
std::string not_allowed(std::string_view command) {
    return cat({"Command ", command, " not allowed by ACL"});
}
std::string missing_key(std::string_view command, std::string_view key) {
    return cat({"command ", command, " missing required key ", key});
}
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
    return cat({"invalid args `", key, "` for command `", command, "`: ", reason});
}
std::string bytes_payload(std::string_view command, std::string_view key) {
    return cat({"command ", command, " expected a value for key ", key,
                " but the IPC call used a bytes payload"});
}
}  // namespace bridge_text

// Holds the scan's failure as well as its success, so a malformed body is scanned once and gives
// the same error on each lookup.
struct Invocation::Index {
    std::expected<JsonScan, std::string> scan;
};

Invocation::Invocation(std::string command, std::string body, BodyKind kind,
                       std::string window_label, Responder responder)
    : command_(std::move(command)),
      body_(std::move(body)),
      kind_(kind),
      window_label_(std::move(window_label)),
      responder_(std::move(responder)) {}

// Defaulted here, where Index is complete, because the unique_ptr must be able to delete it.
Invocation::Invocation(Invocation&&) noexcept = default;
Invocation& Invocation::operator=(Invocation&&) noexcept = default;
Invocation::~Invocation() = default;

// Fills a mutable member without a lock, so even const lookups must not run on two threads at
// once.
const Invocation::Index& Invocation::index() const {
    if (!index_)
        index_ = std::make_unique<Index>(scan_arguments(body_));
    return *index_;
}

std::expected<std::optional<JsonView>, std::string> Invocation::json_member(
    std::string_view key) const {
    const Index& idx = index();
    if (!idx.scan)
        return std::unexpected(idx.scan.error());
    const JsonScan& scan = *idx.scan;
    // Searched from the back so the last duplicate wins: for {"a":1,"a":2}, "a" yields 2. An empty
    // body has no members and ends in nullopt, not an error.
    for (auto it = scan.members.rbegin(); it != scan.members.rend(); ++it) {
        if (it->name == key)
            return scan.view(body_, *it);
    }
    return std::optional<JsonView>{};
}

std::expected<std::optional<std::string_view>, std::string> Invocation::raw_member(
    std::string_view key) const {
    auto member = json_member(key);
    if (!member)
        return std::unexpected(std::move(member.error()));
    // The outer level tells a bad body, the inner one an absent member.
    if (!*member)
        return std::optional<std::string_view>{};
    return (*member)->text();
}

}  // namespace talvor::fw
