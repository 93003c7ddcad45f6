// Argument decoders: every argument kind at its edges, and the bridge's answer texts.
#include "framework/args.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace fw = talvor::fw;

namespace {

// Wraps a JSON body in an invocation from window `main`. Its responder discards the answer, so
// these tests judge only what a decoder returns. The command name matters only where an error text
// quotes it.
fw::Invocation call(std::string body, std::string command = "cmd") {
    return fw::Invocation(std::move(command), std::move(body), fw::Invocation::BodyKind::json,
                          "main", fw::Responder([](fw::CommandResult) {}));
}

// Same as `call`, but the body is marked as raw bytes, which the decoders must refuse whatever key
// is asked for.
fw::Invocation bytes_call(std::string body) {
    return fw::Invocation("upload", std::move(body), fw::Invocation::BodyKind::bytes, "main",
                          fw::Responder([](fw::CommandResult) {}));
}

// Builds the expected refusal from key, reason and command, so a case spells out only its reason.
// For example, `count` and `why` give "invalid args `count` for command `cmd`: why".
std::string invalid(std::string_view key, std::string_view reason,
                    std::string_view command = "cmd") {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
}

}  // namespace

TEST(BridgeText, ExactWording) {
    // The name is quoted untrimmed: its own trailing space plus the one before "not" gives two
    // spaces in the answer.
    EXPECT_EQ(fw::bridge_text::not_found("local_read "), "Command local_read  not found");
    EXPECT_EQ(fw::bridge_text::not_allowed("plugin:window|minimize"),
              "Command plugin:window|minimize not allowed by ACL");
    EXPECT_EQ(fw::bridge_text::missing_key("control_set", "value"),
              "command control_set missing required key value");
    EXPECT_EQ(fw::bridge_text::invalid_args("local_write", "expected", "why"),
              "invalid args `expected` for command `local_write`: why");
    // The doubled "key key" is intended: the first word belongs to the fixed wording, the second
    // is the name of the requested key.
    EXPECT_EQ(
        fw::bridge_text::bytes_payload("vault_get", "key"),
        "command vault_get expected a value for key key but the IPC call used a bytes payload");
}

TEST(Args, U64RefusesNegativeFractionAndText) {
    struct Case {
        const char* body;
        const char* reason;
    } cases[] = {
        {R"({"expected":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"expected":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"expected":"1"})", "invalid type: string \"1\", expected u64"},
        {R"({"expected":1.0})", "invalid type: floating point `1.0`, expected u64"},
        {R"({"expected":null})", "invalid type: null, expected u64"},
        {R"({"expected":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
    };
    // The spelling of a number decides its kind: 1.0 is refused as floating point although it is
    // whole. 18446744073709551616 is one more than a u64 holds, so it is reported as a floating
    // point value, not as an integer. The body is printed on failure to show which case broke.
    for (const auto& c : cases) {
        auto inv = call(c.body, "local_write");
        EXPECT_EQ(fw::arg_u64(inv, "expected").error(),
                  invalid("expected", c.reason, "local_write"))
            << c.body;
    }
    // One less than the refused case above is the largest u64 and must arrive exactly. A detour
    // through a double would round it up to 2^64.
    auto max = call(R"({"expected":18446744073709551615})");
    EXPECT_EQ(fw::arg_u64(max, "expected").value(), std::numeric_limits<std::uint64_t>::max());
    auto zero = call(R"({"expected":0})");
    EXPECT_EQ(fw::arg_u64(zero, "expected").value(), 0u);
}

TEST(Args, U32Range) {
    auto top = call(R"({"count":4294967295})");
    EXPECT_EQ(fw::arg_u32(top, "count").value(), 4294967295u);
    // 4294967296 is 2^32, one past the top. It still fits 64 bits, so the reason calls it an
    // integer with an invalid value, unlike the u64 overflow, which is reported as floating point.
    auto over = call(R"({"count":4294967296})");
    EXPECT_EQ(fw::arg_u32(over, "count").error(),
              invalid("count", "invalid value: integer `4294967296`, expected u32"));
}

TEST(Args, SignedIntegerOrNull) {
    // A missing key and an explicit null both succeed with no value, so a caller cannot tell them
    // apart from the result.
    auto absent = call(R"({})");
    EXPECT_EQ(fw::arg_i64_or_null(absent, "baseRevision").value(), std::nullopt);
    auto null = call(R"({"baseRevision":null})");
    EXPECT_EQ(fw::arg_i64_or_null(null, "baseRevision").value(), std::nullopt);
    // The lowest i64 has no positive counterpart: 9223372036854775808 alone exceeds the signed
    // range, so a decoder that read the digits as signed and then negated them would fail here.
    auto negative = call(R"({"baseRevision":-9223372036854775808})");
    EXPECT_EQ(fw::arg_i64_or_null(negative, "baseRevision").value(),
              std::numeric_limits<std::int64_t>::min());
    auto fraction = call(R"({"baseRevision":2.5})");
    EXPECT_EQ(fw::arg_i64_or_null(fraction, "baseRevision").error(),
              invalid("baseRevision", "invalid type: floating point `2.5`, expected i64"));
    // One past the largest i64. Only the refusal is fixed here, not its wording.
    auto too_big = call(R"({"baseRevision":9223372036854775808})");
    EXPECT_FALSE(fw::arg_i64_or_null(too_big, "baseRevision").has_value());
}

TEST(Args, TextBoolAndMissingKeys) {
    // The unasked `extra` key, with its nested array and object, must not disturb reading the
    // others.
    auto inv = call(R"({"account":"a","enabled":true,"extra":[1,2,{"x":null}]})", "vault_get");
    EXPECT_EQ(fw::arg_text(inv, "account").value(), "a");
    EXPECT_EQ(fw::arg_bool(inv, "enabled").value(), true);
    EXPECT_EQ(fw::arg_text(inv, "key").error(), "command vault_get missing required key key");
    EXPECT_EQ(fw::arg_bool(inv, "account").error(),
              invalid("account", "invalid type: string \"a\", expected a boolean", "vault_get"));
    auto escaped = call(R"({"acc\u006funt":"\ud83d\ude00\n"})");
    EXPECT_EQ(fw::arg_text(escaped, "account").value(), "\xF0\x9F\x98\x80\n");
}

TEST(Args, JsonValueKinds) {
    auto inv = call(R"({"value":null,"doc":{"a":[1,2]}})", "control_set");
    // For `arg_json` null is a proper value, and only a missing key is an error.
    EXPECT_EQ(fw::arg_json(inv, "value").value(), fw::Json(nullptr));
    EXPECT_EQ(fw::arg_json(inv, "doc").value(), fw::Json::parse(R"({"a":[1,2]})"));
    EXPECT_EQ(fw::arg_json(inv, "missing").error(),
              "command control_set missing required key missing");
    // The `_or_null` form folds both cases into no value, so use `arg_json` where null and missing
    // must differ.
    EXPECT_EQ(fw::arg_json_or_null(inv, "value").value(), std::nullopt);
    EXPECT_EQ(fw::arg_json_or_null(inv, "missing").value(), std::nullopt);
    // The raw form hands back the argument's JSON text rather than a parsed value, so null comes
    // out as the four characters `null`.
    EXPECT_EQ(fw::arg_raw_json(inv, "doc").value(), R"({"a":[1,2]})");
    EXPECT_EQ(fw::arg_raw_json(inv, "value").value(), "null");
}

TEST(Args, TextOrNullAndLists) {
    auto inv = call(R"({"token":null,"ids":["a","b"],"bad":["a",1],"none":null})");
    EXPECT_EQ(fw::arg_text_or_null(inv, "token").value(), std::nullopt);
    EXPECT_EQ(fw::arg_text_or_null(inv, "absent").value(), std::nullopt);
    EXPECT_EQ(fw::arg_texts(inv, "ids").value(), (std::vector<std::string>{"a", "b"}));
    // One wrong element refuses the whole list. The reason describes the element (`1`), but the
    // quoted key is that of the argument, and the position is not given.
    EXPECT_EQ(fw::arg_texts(inv, "bad").error(),
              invalid("bad", "invalid type: integer `1`, expected a string"));
    EXPECT_EQ(fw::arg_texts(inv, "none").error(),
              invalid("none", "invalid type: null, expected a sequence"));
    // Null and missing yield an empty list here, while plain `arg_texts` above refuses null.
    EXPECT_TRUE(fw::arg_texts_or_null(inv, "none").value().empty());
    EXPECT_TRUE(fw::arg_texts_or_null(inv, "absent").value().empty());
}

TEST(Args, ObjectOfTexts) {
    auto inv = call(R"({"headers":{"a":"1","b":"2","a":"3"},"bad":{"a":"1","n":5},"list":[]})",
                    "api_request");
    // `a` appears twice in the body and the last one wins: "1" is replaced by "3".
    EXPECT_EQ(fw::arg_text_object(inv, "headers").value(),
              (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
    EXPECT_EQ(fw::arg_text_object(inv, "bad").error(),
              invalid("bad", "invalid type: integer `5`, expected a string", "api_request"));
    EXPECT_EQ(fw::arg_text_object(inv, "list").error(),
              invalid("list", "invalid type: sequence, expected a map", "api_request"));
}

TEST(Args, Occurrences) {
    auto inv = call(
        R"({"o":[{"reminderEntryId":"r","dueDate":"2026-01-02","x":1}],"missing":[{"dueDate":"d"}],"n":null})");
    // The unknown field `x` inside the entry is ignored, and the two known fields are kept as
    // text.
    EXPECT_EQ(fw::arg_occurrences_or_null(inv, "o").value(),
              (std::vector<fw::ArgOccurrence>{{"r", "2026-01-02"}}));
    // The argument here is itself named `missing`. The frame quotes that argument, and the reason
    // names the field its entry lacks.
    EXPECT_EQ(fw::arg_occurrences_or_null(inv, "missing").error(),
              invalid("missing", "missing field `reminderEntryId`"));
    EXPECT_TRUE(fw::arg_occurrences_or_null(inv, "n").value().empty());
    EXPECT_TRUE(fw::arg_occurrences_or_null(inv, "absent").value().empty());
}

TEST(Args, BytesPayloadRefusesEveryKind) {
    auto inv = bytes_call("\x01\x02 not json");
    std::string expected =
        "command upload expected a value for key key but the IPC call used a bytes payload";
    EXPECT_EQ(fw::arg_text(inv, "key").error(), expected);
    // Even the forms that tolerate a missing key refuse a bytes payload. Treating it as absent
    // would hide that the caller sent the wrong kind of body.
    EXPECT_EQ(fw::arg_json_or_null(inv, "key").error(), expected);
    EXPECT_EQ(fw::arg_texts_or_null(inv, "key").error(), expected);
    EXPECT_EQ(fw::arg_raw_json(inv, "key").error(), expected);
}

TEST(Args, MalformedBodyAnswersInvalidArgsForFirstKey) {
    // None of the bodies contains `account`, yet the answer must be about invalid arguments rather
    // than a missing key, so a syntax error anywhere outranks the lookup. The cases include a
    // trailing comma, a leading zero, an array instead of an object, a raw control character, text
    // after the end, broken UTF-8 (0xC3 without a continuation byte) and a lone surrogate.
    for (const char* body :
         {R"({"a":1,})", R"({"a":01})", R"([1,2])", R"({"a":"\x"})", "{\"a\":\"\x01\"}",
          R"({"a":1} x)", R"({"a":[1,2})", "{\"a\":\"\xC3\x28\"}", R"({"a":"\ud800"})",
          R"({"a":tru})", R"({"a":-})", R"({"a" 1})", R"({a:1})"}) {
        auto inv = call(body, "local_read");
        auto got = fw::arg_text(inv, "account");
        ASSERT_FALSE(got.has_value()) << body;
        // Only the frame is compared, which leaves the wording of the parser's reason free to
        // change.
        EXPECT_TRUE(got.error().starts_with("invalid args `account` for command `local_read`: "))
            << got.error();
    }
    // Empty and null bodies are an empty arguments object.
    for (const char* body : {"", "  ", "null", "{}"}) {
        auto inv = call(body, "local_read");
        EXPECT_EQ(fw::arg_text(inv, "account").error(),
                  "command local_read missing required key account");
    }
}

TEST(Args, DeepNestingDoesNotOverflow) {
    // 200000 opening and as many closing brackets make a value of 400000 characters. A parser that
    // recursed once per level could exhaust the stack on it.
    std::string deep = R"({"v":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    auto inv = call(deep);
    EXPECT_EQ(fw::arg_raw_json(inv, "v").value().size(), 400000u);
    // The closing brace arrives while 1000 arrays are still open, so nesting must be tracked even
    // when the value is only cut out as text.
    std::string unbalanced = R"({"v":)" + std::string(1000, '[') + "}";
    auto bad = call(unbalanced);
    EXPECT_FALSE(fw::arg_raw_json(bad, "v").has_value());
}

TEST(Responder, AnswersOnceAndIgnoresAfterDrop) {
    int calls = 0;
    fw::Responder responder([&](fw::CommandResult) { ++calls; });
    // Copies share one answered state: once the original has answered, the copy's reject returns
    // false and the sink is not called again.
    fw::Responder copy = responder;
    EXPECT_TRUE(responder.resolve(1));
    EXPECT_FALSE(copy.reject("X"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(copy.answered());

    int dropped_calls = 0;
    fw::Responder dropped([&](fw::CommandResult) { ++dropped_calls; });
    // After a drop an answer is refused, and the sink stays untouched.
    dropped.drop();
    EXPECT_FALSE(dropped.resolve(nullptr));
    EXPECT_EQ(dropped_calls, 0);
}

TEST(Responder, JsonTextGoesToTheTextSinkOrIsParsed) {
    std::vector<std::string> texts;
    std::vector<fw::CommandResult> results;
    auto sink = [&](fw::CommandResult r) { results.push_back(std::move(r)); };
    auto text_sink = [&](std::string t) { texts.push_back(std::move(t)); };

    // With a text sink the JSON text arrives verbatim, including the space in `[1, 2]`, and the
    // value sink sees nothing. Both routes count as the one answer, so later calls on either
    // return false.
    fw::Responder both(sink, text_sink);
    EXPECT_TRUE(both.resolve_json_text("[1, 2]"));
    EXPECT_FALSE(both.resolve(3));
    EXPECT_FALSE(both.resolve_json_text("4"));
    EXPECT_EQ(texts, std::vector<std::string>{"[1, 2]"});
    EXPECT_TRUE(results.empty());

    // Values and errors still take the ordinary way when a text sink is there.
    fw::Responder ordinary(sink, text_sink);
    EXPECT_TRUE(ordinary.reject("STORAGE_BUSY"));
    EXPECT_FALSE(ordinary.resolve_json_text("1"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error(), "STORAGE_BUSY");
    // Still the single text from `both`: the refused call added none.
    EXPECT_EQ(texts.size(), 1u);

    // Without a text sink the text is parsed; a caller that broke its promise gets an error
    // answer rather than a crash.
    struct Case {
        const char* text;
        fw::CommandResult expected;
    } cases[] = {
        {"[1, 2]", fw::Json{1, 2}},
        {" \"x\" ", fw::Json("x")},
        {"{", std::unexpected(std::string("invalid JSON answer"))},
        {"1 2", std::unexpected(std::string("invalid JSON answer"))},
        {"", std::unexpected(std::string("invalid JSON answer"))},
    };
    for (const auto& c : cases) {
        std::optional<fw::CommandResult> got;
        fw::Responder parsed([&](fw::CommandResult r) { got = std::move(r); });
        // True means that an answer was delivered, not that the text was valid. Unparsable text
        // such as `1 2` or an empty string also uses up the one answer, as an error.
        EXPECT_TRUE(parsed.resolve_json_text(c.text));
        EXPECT_EQ(got, c.expected) << c.text;
    }

    // The sinks are shared with the blocks above, so the counts of one below are left from there
    // and show that the dropped responder added nothing.
    fw::Responder dropped(sink, text_sink);
    dropped.drop();
    EXPECT_FALSE(dropped.resolve_json_text("1"));
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(results.size(), 1u);
}
