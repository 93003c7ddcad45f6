// Command rows that name their arguments: the order they are taken in, the first failure as the
// answer (the body never runs), states the row needs, and a table joined from several parts.
#include "framework/command_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "framework/headless/harness.hpp"

namespace fw = talvor::fw;
using fw::headless::HeadlessHarness;

namespace {

std::string answer_text(const fw::CommandResult& result) {
    return result ? result->dump() : "error:" + result.error();
}

struct Counter {
    int runs = 0;
};
struct Unmanaged {};

fw::CommandResult describe(fw::App&, Counter& counter, std::string name, std::uint64_t n,
                           std::optional<std::string> note, std::string window) {
    ++counter.runs;
    return fw::Json{{"name", name}, {"n", n}, {"note", note.value_or("-")}, {"window", window}};
}

fw::CommandResult needs_unmanaged(fw::App&, Unmanaged&) {
    return fw::Json("never");
}

fw::CommandResult maybe_unmanaged(fw::App&, Unmanaged* value) {
    return fw::Json(value == nullptr);
}

fw::OrderedCommandResult ordered(fw::App&, bool fail) {
    if (fail)
        return std::unexpected("ORDERED_FAILED");
    return fw::OrderedJson{
        {"status", 200}, {"body", {{"zeta", 1}, {"alpha", 2}}}, {"loopback", true}};
}

namespace arg = fw::arg;

constexpr std::array first_part{
    fw::CommandRow{"describe", fw::Runs::sync,
                   fw::taking<describe, arg::state<Counter>, arg::text<"name">, arg::u64<"n">,
                              arg::text_or_null<"note">, arg::caller_window>,
                   "DESCRIBE_UNAVAILABLE"},
};
constexpr std::array second_part{
    fw::CommandRow{"needs", fw::Runs::sync, fw::taking<needs_unmanaged, arg::state<Unmanaged>>,
                   "X"},
    fw::CommandRow{"maybe", fw::Runs::task,
                   fw::taking<maybe_unmanaged, arg::state_if_managed<Unmanaged>>, "X"},
};
constexpr auto table = fw::table_by_name_length(first_part, second_part);

static_assert(table.size() == 3);
// Ordered by length, rows of one length kept as written.
static_assert(table[0].name == "needs" && table[1].name == "maybe" && table[2].name == "describe");

class CommandTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fw::Builder builder;
        builder.manage<Counter>().invoke_handler(
            [](fw::App& app, fw::Invocation& inv) { return fw::dispatch_with(table, app, inv); });
        harness_.emplace(std::move(builder));
        ASSERT_TRUE(harness_->start());
    }
    std::string call(const std::string& command, const std::string& json) {
        auto pending = harness_->invoke(command, json);
        return answer_text(harness_->await(pending));
    }
    int runs() { return (*harness_->app().state<Counter>())->runs; }

    std::optional<HeadlessHarness> harness_;
};

TEST_F(CommandTableTest, TakesInTheRowsOrderAndAnswersTheFirstFailure) {
    EXPECT_EQ(call("describe", R"({"name":"a","n":2})"),
              R"({"n":2,"name":"a","note":"-","window":"main"})");
    EXPECT_EQ(runs(), 1);
    const std::pair<const char*, const char*> failures[] = {
        // Both "name" and "n" are wrong: "name" is named first.
        {R"({"name":1,"n":-1})",
         "error:invalid args `name` for command `describe`: invalid type: integer `1`, expected "
         "a string"},
        {R"({"name":"a"})", "error:command describe missing required key n"},
        {R"({"name":"a","n":1,"note":5})",
         "error:invalid args `note` for command `describe`: invalid type: integer `5`, expected "
         "a string"},
        {"[1]", "error:invalid args `name` for command `describe`: "},
    };
    for (const auto& [body, answer] : failures) {
        EXPECT_TRUE(call("describe", body).starts_with(answer)) << body;
    }
    EXPECT_EQ(runs(), 1);
}

TEST_F(CommandTableTest, StatesAreTakenLikeArguments) {
    EXPECT_TRUE(call("needs", "{}").starts_with("error:state() called before manage() for "));
    EXPECT_EQ(call("maybe", "{}"), "true");
    EXPECT_EQ(call("missing", "{}"), "error:Command missing not found");
}

// The framework is the one judge of a caller's origin: a port that cannot vouch for the page
// passes no origin, and such a call is refused like a foreign one, before any argument is read.
TEST_F(CommandTableTest, CallsWithoutTheApplicationsOriginAreRefused) {
    for (const char* origin : {"", "https://app.talvor.example", "talvor://localhost.evil"}) {
        auto pending = harness_->invoke("describe", R"({"name":"a","n":1})", "main", origin);
        const std::string answer = answer_text(harness_->await(pending));
        EXPECT_TRUE(answer.starts_with("error:") && answer.find("not allowed") != std::string::npos)
            << origin << " " << answer;
    }
    EXPECT_EQ(runs(), 0);
}

}  // namespace

namespace {

constexpr std::array ordered_rows{
    fw::CommandRow{"ordered", fw::Runs::sync, fw::taking<ordered, arg::boolean<"fail">>, "X"},
};

// A body answering OrderedJson sends its members in the order written, as text.
TEST(OrderedAnswers, GoOutInTheOrderWritten) {
    fw::Builder builder;
    builder.invoke_handler([](fw::App& app, fw::Invocation& inv) {
        return fw::dispatch_with(ordered_rows, app, inv);
    });
    HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start());
    auto pending = h.invoke("ordered", R"({"fail":false})");
    ASSERT_TRUE(h.await(pending));
    EXPECT_EQ(pending.json_text(), R"({"status":200,"body":{"zeta":1,"alpha":2},"loopback":true})");
    EXPECT_EQ(h.call("ordered", R"({"fail":true})").error(), "ORDERED_FAILED");
}

}  // namespace
