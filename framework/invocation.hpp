// One command call from a web view: name, raw argument body, calling window and a one-shot
// responder. The body stays raw text until a command asks for a member; it is then validated and
// indexed once (members located, nothing parsed into a DOM), so a 9 MB document argument reaches
// its command as checked text without ever being parsed or validated again.
//
// Threads: an Invocation is used by one thread at a time (it may be moved into a task). The
// Responder is a copyable handle and may answer from any thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/json.hpp"
#include "framework/json_scan.hpp"

namespace talvor::fw {

// The receiving end of an answer, supplied by whoever delivered the call (port or test).
using AnswerSink = std::move_only_function<void(CommandResult)>;
// Optional second end for a success answer that is already JSON text: a port sends it as the
// answer body unchanged, sparing a multi-megabyte document a parse and a dump.
using JsonTextSink = std::move_only_function<void(std::string json_text)>;

// Answers a call at most once. Later answers, and answers after the call was dropped (its web
// view went away), are ignored and reported as false.
class Responder {
  public:
    explicit Responder(AnswerSink sink, JsonTextSink text_sink = nullptr);
    Responder(const Responder&) = default;
    Responder& operator=(const Responder&) = default;

    bool respond(CommandResult result) const;
    bool resolve(Json value) const { return respond(std::move(value)); }
    bool reject(std::string error) const { return respond(std::unexpected(std::move(error))); }
    // Success with the JSON text of the result, which the caller guarantees is one valid JSON
    // value. It reaches the text sink unchanged; without one it is parsed for the answer sink
    // (text that does not parse is then answered as the error "invalid JSON answer").
    bool resolve_json_text(std::string json) const;

    // The caller no longer waits: every later answer is dropped.
    void drop() const;
    bool answered() const;

  private:
    bool claim(std::optional<AnswerSink>& sink, JsonTextSink& text_sink) const;

    struct State;
    std::shared_ptr<State> state_;
};

// The texts the bridge answers with when it refuses a call itself.
namespace bridge_text {
std::string not_found(std::string_view command);
std::string not_allowed(std::string_view command);
std::string missing_key(std::string_view command, std::string_view key);
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);
std::string bytes_payload(std::string_view command, std::string_view key);
}  // namespace bridge_text

class Invocation {
  public:
    enum class BodyKind { json, bytes };

    // body: the JSON text of the arguments object (empty means {}), or raw bytes.
    Invocation(std::string command, std::string body, BodyKind kind, std::string window_label,
               Responder responder);
    Invocation(Invocation&&) noexcept;
    Invocation& operator=(Invocation&&) noexcept;
    ~Invocation();

    const std::string& command() const { return command_; }
    const std::string& window_label() const { return window_label_; }
    bool is_bytes() const { return kind_ == BodyKind::bytes; }
    // The request body as received: JSON text or raw bytes.
    std::string_view body() const { return body_; }
    const Responder& responder() const { return responder_; }

    bool respond(CommandResult result) const { return responder_.respond(std::move(result)); }
    bool resolve(Json value) const { return responder_.resolve(std::move(value)); }
    bool reject(std::string error) const { return responder_.reject(std::move(error)); }
    bool resolve_json_text(std::string json) const {
        return responder_.resolve_json_text(std::move(json));
    }

    // The raw JSON text of one top-level member of the arguments object, nullopt when absent
    // (a duplicated name yields its last occurrence). Fails with the JSON reader's reason when
    // the body is not a JSON object. Not for bytes bodies (decoders check that first).
    std::expected<std::optional<std::string_view>, std::string> raw_member(
        std::string_view key) const;
    // The same member as a validated view, which also knows the members of an object value and
    // whether the value holds white space to drop. Valid while the invocation lives.
    std::expected<std::optional<JsonView>, std::string> json_member(std::string_view key) const;

  private:
    struct Index;
    const Index& index() const;

    std::string command_;
    std::string body_;
    BodyKind kind_;
    std::string window_label_;
    Responder responder_;
    mutable std::unique_ptr<Index> index_;
};

}  // namespace talvor::fw
