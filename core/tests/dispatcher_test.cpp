// The dispatcher on the headless port: name matching, the bridge's answers for every kind of
// argument failure, synchronous answers, and tasks answering in completion order.
#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "core/dispatcher.hpp"
#include "framework/args.hpp"
#include "framework/headless/harness.hpp"
#include "store/local_store.hpp"
#include "store/tests/test_folder.hpp"

using namespace talvor;
using fw::headless::HeadlessHarness;
using store::testing::TestFolder;

namespace {

// Serves as the account argument and as the document's userId, so both sides of a write name the
// same user.
constexpr std::string_view account = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";

// Gives the answer as JSON text. A string result keeps its quotes, as in "\"s3cret\"", so it
// cannot be confused with an error, which is written without them.
std::string answer_text(const fw::CommandResult& result) {
    return result ? result->dump() : "error:" + result.error();
}

class DispatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fw::Builder builder;
        // value() throws when the store cannot be opened, which fails the test here instead of
        // leaving it to run without a store.
        builder.manage<store::Database>(store::open_local_store(temp_.path() / "store").value());
        builder.invoke_handler(core::dispatch_command);
        // The builder is moved into the harness, so every state and handler has to be registered
        // before this line.
        harness_ = std::make_unique<HeadlessHarness>(std::move(builder));
        ASSERT_TRUE(harness_->start());
    }

    std::string call(const std::string& command, const std::string& json) {
        return answer_text(harness_->call(command, json));
    }

    // Declared before harness_ so that it outlives it: the harness, which was given the store, is
    // destroyed before the folder the store was opened in.
    TestFolder temp_;
    std::unique_ptr<HeadlessHarness> harness_;
};

TEST_F(DispatcherTest, StoreCommandsRoundTripThroughTheBridge) {
    // Built by joining strings because the same text is sent as the argument and later compared
    // with what is read back.
    const std::string document = "{\"userId\":\"" + std::string(account) +
                                 "\",\"version\":11,\"generation\":1,\"tasks\":[{\"t\":\"a b\"}]}";
    // An account that was never written reads as null, not as an error.
    EXPECT_EQ(call("local_read", "{\"account\":\"" + std::string(account) + "\"}"), "null");
    // expected 0 matches an account with no document yet. The extra member "unknown" is ignored
    // instead of failing the call.
    EXPECT_EQ(call("local_write", "{\"account\":\"" + std::string(account) +
                                      "\",\"expected\":0,\"document\":" + document +
                                      ",\"unknown\":[1,2]}"),
              "null");
    // Both sides pass through the same parse and dump, so this compares content.
    // SpacedArgumentsAreStoredCompact checks the exact stored text.
    EXPECT_EQ(call("local_read", "{\"account\":\"" + std::string(account) + "\"}"),
              fw::Json::parse(document).dump());
    EXPECT_EQ(call("local_generation", "{\"account\":\"" + std::string(account) + "\"}"), "1");
    // The same write again: the generation is now 1, so expected 0 no longer matches and the store
    // refuses with STORAGE_BUSY.
    EXPECT_EQ(call("local_write", "{\"account\":\"" + std::string(account) +
                                      "\",\"expected\":0,\"document\":" + document + "}"),
              "error:STORAGE_BUSY");
    // Setting null is accepted and reads back as null, the same answer a key that was never set
    // gives.
    EXPECT_EQ(call("control_set", R"({"key":"k","value":null})"), "null");
    EXPECT_EQ(call("control_get", R"({"key":"k"})"), "null");
    EXPECT_EQ(call("control_set", R"({"key":"k","value":{"a":[1,"x"]}})"), "null");
    EXPECT_EQ(call("control_get", R"({"key":"k"})"), R"({"a":[1,"x"]})");
    EXPECT_EQ(call("local_erase", "{\"account\":\"" + std::string(account) + "\"}"), "null");
    EXPECT_EQ(call("local_read", "{\"account\":\"" + std::string(account) + "\"}"), "null");
}

// A keyring that waits for its unlock prompt holds only the vault call: the window's thread
// keeps answering other commands meanwhile.
TEST_F(DispatcherTest, VaultCallsWaitOnTheRuntimeNotTheWindowThread) {
    std::promise<void> unlock;
    // Vault access is held until the promise is fulfilled, which imitates an unlock prompt that
    // stays open.
    harness_->port().hold_credentials(unlock.get_future().share());
    auto set = harness_->invoke("vault_set", R"({"key":"session","value":"s3cret"})");
    auto get = harness_->invoke("vault_get", R"({"key":"session"})");
    // Answered while both vault calls are outstanding. If they ran on the window's thread, this
    // call could not return before the unlock.
    EXPECT_EQ(call("control_get", R"({"key":"k"})"), "null");
    EXPECT_FALSE(set.ready());
    // Must come before the awaits below, which would otherwise wait for calls that cannot finish.
    unlock.set_value();
    EXPECT_EQ(answer_text(harness_->await(set)), "null");
    // The set and this get are released together and may finish in either order, so only success
    // is checked. The value is read by a new call made after the set has answered.
    const auto got = harness_->await(get);
    EXPECT_TRUE(got.has_value());
    EXPECT_EQ(answer_text(harness_->call("vault_get", R"({"key":"session"})")), "\"s3cret\"");
}

// The bridge validates the arguments once; the store reads the document's members and its
// compact form from that scan, wherever blanks put them in the body.
TEST_F(DispatcherTest, SpacedArgumentsAreStoredCompact) {
    const std::string id(account);
    // Blanks and newlines lie between the members, and the document precedes the account. The two
    // blanks inside "a  b" belong to the string and must survive the compacting.
    EXPECT_EQ(call("local_write",
                   "{ \"expected\" : 0 ,\n \"document\" : { \"t\" : \"a  b\" , "
                   "\"generation\" : 1 , \"version\" : 11 , \"userId\" : \"" +
                       id + "\" } , \"account\" : \"" + id + "\" }"),
              "null");
    // Reads the answer's raw text instead of using call(), which parses and dumps it and could
    // hide leftover blanks or a changed member order.
    const auto read = harness_->invoke("local_read", "{\"account\":\"" + id + "\"}");
    harness_->await(read);
    EXPECT_EQ(read.json_text(),
              "{\"t\":\"a  b\",\"generation\":1,\"version\":11,\"userId\":\"" + id + "\"}");
    EXPECT_EQ(call("control_set", "{ \"key\" : \"k\" , \"value\" : [ 1 , \"x  y\" ] }"), "null");
    const auto record = harness_->invoke("control_get", R"({"key":"k"})");
    harness_->await(record);
    EXPECT_EQ(record.json_text(), R"([1,"x  y"])");
}

TEST_F(DispatcherTest, OnlyTheExactNameMatches) {
    // Walks the program's real table, so new rows are covered without editing the test. With empty
    // arguments many rows may fail; the one answer ruled out is "not found".
    for (const auto& row : core::command_table()) {
        EXPECT_NE(call(std::string(row.name), "{}"),
                  "error:Command " + std::string(row.name) + " not found");
    }
    // Covers another case, added blanks, one character fewer or more, another separator, the empty
    // name and a name of 40 characters.
    const std::vector<std::string> misses = {
        "Local_read", "LOCAL_READ", "local_read ", " local_read",       "local_rea", "local_readd",
        "local-read", "",           "x",           std::string(40, 'a')};
    for (const auto& name : misses) {
        EXPECT_EQ(call(name, R"({"account":"a"})"), "error:Command " + name + " not found") << name;
    }
}

TEST_F(DispatcherTest, EveryArgumentFailureIsAnsweredWithTheBridgeText) {
    const std::string doc = "{\"userId\":\"a\",\"version\":11,\"generation\":1}";
    struct Case {
        std::string command;
        std::string json;
        // Only the start is compared: for "invalid args" answers, the detail after the colon is
        // not fixed by this test.
        std::string answer_prefix;
    };
    // For expected, the refused values are a negative number, a fraction, a string and
    // 18446744073709551616, which is 2^64 and so one more than 64 unsigned bits can hold. A body
    // that is an array, or that breaks off before its closing brace, is reported against the
    // command's first parameter.
    const std::vector<Case> cases = {
        {"local_read", "{}", "error:command local_read missing required key account"},
        {"local_read", R"({"account":5})",
         "error:invalid args `account` for command `local_read`: "},
        {"local_write", R"({"expected":0,"document":{}})",
         "error:command local_write missing required key account"},
        {"local_write", R"({"account":"a","expected":-1,"document":{}})",
         "error:invalid args `expected` for command `local_write`: "},
        {"local_write", R"({"account":"a","expected":1.5,"document":{}})",
         "error:invalid args `expected` for command `local_write`: "},
        {"local_write", R"({"account":"a","expected":"1","document":{}})",
         "error:invalid args `expected` for command `local_write`: "},
        {"local_write", R"({"account":"a","expected":18446744073709551616,"document":{}})",
         "error:invalid args `expected` for command `local_write`: "},
        {"local_write", R"({"account":"a","expected":0})",
         "error:command local_write missing required key document"},
        // The first parameter that cannot be taken decides; later ones are not looked at.
        {"local_write", R"({"expected":-1})",
         "error:command local_write missing required key account"},
        {"control_set", R"({"key":"k"})", "error:command control_set missing required key value"},
        {"control_get", R"([1,2])", "error:invalid args `key` for command `control_get`: "},
        {"local_erase", R"({"account":"a")",
         "error:invalid args `account` for command `local_erase`: "},
        // A document that is JSON but not a valid workspace document is the store's answer.
        {"local_write", R"({"account":"b","expected":0,"document":)" + doc + "}",
         "error:VALIDATION_FAILED"},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.command, c.json);
        EXPECT_TRUE(answer.starts_with(c.answer_prefix)) << c.json << " -> " << answer;
    }
    // Nothing was written by any of them.
    EXPECT_EQ(call("control_get", R"({"key":"k"})"), "null");

    // A raw bytes body has no members to look up, so it gets its own text instead of "missing
    // required key".
    auto bytes = harness_->await(harness_->invoke_bytes("local_read", "raw"));
    EXPECT_EQ(answer_text(bytes),
              "error:command local_read expected a value for key account but the IPC call used "
              "a bytes payload");
}

// The handler is installed but no store::Database is managed. The call still ends in an error
// answer, which names the missing type.
TEST(Dispatcher, AnUnmanagedStateIsReportedByTheBridge) {
    fw::Builder builder;
    builder.invoke_handler(core::dispatch_command);
    HeadlessHarness harness(std::move(builder));
    ASSERT_TRUE(harness.start());
    const auto answer = answer_text(harness.call("control_get", R"({"key":"k"})"));
    EXPECT_TRUE(answer.starts_with("error:state() called before manage() for ")) << answer;
    EXPECT_NE(answer.find("Database"), std::string::npos) << answer;
}

TEST(Dispatcher, FindsRowsByLengthThenBytes) {
    // Static, because find_command returns a pointer into the table and the checks compare row
    // addresses. Two rows share a length and differ in the last byte, so length alone cannot
    // decide.
    static constexpr std::array<core::CommandRow, 4> table{{
        {"abc", core::Runs::sync, nullptr, "X"},
        {"abd", core::Runs::sync, nullptr, "X"},
        {"abcd", core::Runs::sync, nullptr, "X"},
        {"abcdefgh", core::Runs::sync, nullptr, "X"},
    }};
    EXPECT_EQ(core::find_command(table, "abc"), &table[0]);
    EXPECT_EQ(core::find_command(table, "abd"), &table[1]);
    EXPECT_EQ(core::find_command(table, "abcd"), &table[2]);
    EXPECT_EQ(core::find_command(table, "abcdefgh"), &table[3]);
    for (std::string_view miss : {"ab", "abe", "abC", "abcde", "abcdefghi", ""}) {
        EXPECT_EQ(core::find_command(table, miss), nullptr) << miss;
    }
    // The explicit length 4 keeps the zero byte in the name. Without it the view would end at the
    // zero and match "abc".
    EXPECT_EQ(core::find_command(table, std::string_view("abc\0", 4)), nullptr);
}

// Rows standing in for the runtime's commands: "slow" waits until the test lets it finish.
std::promise<void>* slow_gate = nullptr;

// The argument is checked before the gate, so a call without "value" is rejected at once and never
// touches the gate. The last "slow" call of the test relies on this.
void run_slow(fw::App&, fw::Invocation& inv) {
    auto value = fw::arg_text(inv, "value");
    if (!value) {
        inv.reject(value.error());
        return;
    }
    // A promise gives out its future only once, so just one call per gate may get this far; a
    // second would throw.
    slow_gate->get_future().wait();
    inv.resolve("slow:" + *value);
}

void run_fast(fw::App&, fw::Invocation& inv) {
    auto value = fw::arg_text(inv, "value");
    if (!value) {
        inv.reject(value.error());
        return;
    }
    inv.resolve("fast:" + *value);
}

// Never answers the invocation itself, which leaves the answer to the dispatcher: it is the code
// in the row's last column, THROWS_UNAVAILABLE.
void run_throwing(fw::App&, fw::Invocation&) {
    throw std::runtime_error("boom");
}

// run_fast stands in both a task row and a sync row, so the two differ only in how the dispatcher
// runs them.
constexpr std::array<core::CommandRow, 4> task_table{{
    {"fast", core::Runs::task, run_fast, "FAST_UNAVAILABLE"},
    {"slow", core::Runs::task, run_slow, "SLOW_UNAVAILABLE"},
    {"sync", core::Runs::sync, run_fast, "SYNC_UNAVAILABLE"},
    {"throws", core::Runs::sync, run_throwing, "THROWS_UNAVAILABLE"},
}};

TEST(Dispatcher, TasksAnswerInCompletionOrderAndEveryCallOnce) {
    // Declared before the harness, so the gate is still alive when the harness and its tasks are
    // torn down.
    std::promise<void> gate;
    slow_gate = &gate;
    fw::Builder builder;
    builder.invoke_handler([](fw::App& app, fw::Invocation& inv) {
        return core::dispatch_with(task_table, app, inv);
    });
    HeadlessHarness harness(std::move(builder));
    ASSERT_TRUE(harness.start());

    // A synchronous row has answered by the time the call returns.
    auto sync = harness.invoke("sync", R"({"value":"now"})");
    // Fatal when not ready, because the next line dereferences the answer without waiting for it.
    ASSERT_TRUE(sync.ready());
    EXPECT_EQ(answer_text(*sync.peek()), "\"fast:now\"");

    // Slow is started first but fast is awaited first, so fast can only answer if a waiting task
    // does not hold up those behind it.
    auto slow = harness.invoke("slow", R"({"value":"1"})");
    auto fast = harness.invoke("fast", R"({"value":"2"})");
    EXPECT_EQ(answer_text(harness.await(fast)), "\"fast:2\"");
    EXPECT_FALSE(slow.ready());
    gate.set_value();
    EXPECT_EQ(answer_text(harness.await(slow)), "\"slow:1\"");

    // An argument failure of a task is answered from the task, like its body's answer.
    auto missing = harness.invoke("slow", "{}");
    EXPECT_EQ(answer_text(harness.await(missing)), "error:command slow missing required key value");
    auto thrown = harness.invoke("throws", "{}");
    EXPECT_EQ(answer_text(harness.await(thrown)), "error:THROWS_UNAVAILABLE");

    // Drained first, so a second answer to any of the five calls would have arrived before the
    // counts are read.
    harness.run_until_idle();
    for (const auto* pending : {&sync, &slow, &fast, &missing, &thrown}) {
        EXPECT_EQ(pending->answer_count(), 1);
    }
    // The gate is a local of this test, so the global pointer must not outlive it.
    slow_gate = nullptr;
}

}  // namespace
