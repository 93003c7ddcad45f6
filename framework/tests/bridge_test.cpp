// The command bridge end to end on the headless port: the answers the bridge gives on its own,
// permission checks, plug-in commands and one answer per call.
#include <gtest/gtest.h>

#include <atomic>

#include "framework/args.hpp"
#include "framework/headless/harness.hpp"

namespace fw = talvor::fw;
using fw::headless::HeadlessHarness;

namespace {

// A small command table: echo (sync), later (answers from a task), twice (answers twice), and
// text / text_later / text_twice, which answer with the raw JSON text of their `value`.
fw::Builder app_builder() {
    fw::Builder builder;
    builder.plugin(fw::OpenerPlugin{})
        .plugin(fw::AutostartPlugin{{"--autostart"}})
        .plugin(fw::DeepLinkPlugin{})
        .invoke_handler([](fw::App& app, fw::Invocation& inv) {
            // The handler returns true once it has taken a command, even if it answers with an
            // error. False at the end leaves the command to the bridge, which then answers "not
            // found".
            if (inv.command() == "echo") {
                auto account = fw::arg_text(inv, "account");
                // The comma expression sends the rejection, discards its result and returns true.
                // As `account` is decoded before `expected`, it is the key named when both are
                // wrong.
                if (!account)
                    return inv.reject(account.error()), true;
                auto expected = fw::arg_u64(inv, "expected");
                if (!expected)
                    return inv.reject(expected.error()), true;
                inv.resolve(fw::Json{{"account", *account},
                                     {"expected", *expected},
                                     {"window", inv.window_label()}});
                return true;
            }
            if (inv.command() == "later") {
                (void)app.spawn([inv = std::move(inv)]() mutable {
                    // The task owns the invocation, because it was moved into the closure. The
                    // handler must not use `inv` after the spawn, and decoding errors are also
                    // answered from the task.
                    auto value = fw::arg_text(inv, "value");
                    if (!value)
                        return (void)inv.reject(value.error());
                    inv.resolve(*value);
                });
                return true;
            }
            if (inv.command() == "twice") {
                // The first answer wins, and both a second value and a late error must report
                // false.
                EXPECT_TRUE(inv.resolve(1));
                EXPECT_FALSE(inv.resolve(2));
                EXPECT_FALSE(inv.reject("E"));
                return true;
            }
            if (inv.command() == "fail")
                return inv.reject("STORAGE_BUSY"), true;
            // A prefix match takes all three text commands, and the exact names are told apart
            // further down.
            if (inv.command().starts_with("text")) {
                auto value = fw::arg_raw_json(inv, "value");
                if (!value)
                    return inv.reject(value.error()), true;
                // An owned copy of the text, so the task can carry it independently of the
                // invocation, which is moved into the same closure.
                std::string text(*value);
                if (inv.command() == "text_later") {
                    (void)app.spawn([inv = std::move(inv), text = std::move(text)]() mutable {
                        inv.resolve_json_text(std::move(text));
                    });
                    return true;
                }
                // Passes a copy, whereas the task above moves its text. For `text_twice`, neither
                // an ordinary value nor another text may follow.
                EXPECT_TRUE(inv.resolve_json_text(text));
                if (inv.command() == "text_twice") {
                    EXPECT_FALSE(inv.resolve(2));
                    EXPECT_FALSE(inv.resolve_json_text("3"));
                }
                return true;
            }
            // Reached for unknown names, including `Echo` and `echo ` with a trailing space.
            return false;
        });
    return builder;
}

}  // namespace

class Bridge : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so window state, opened addresses and
    // autostart entries do not leak between them. A failed start here skips the test body.
    void SetUp() override { ASSERT_TRUE(h.start()); }
    HeadlessHarness h{app_builder()};
};

TEST_F(Bridge, AnswersOfTheBridgeItself) {
    // `extra` is ignored, and the answer carries the label of the calling window, not something
    // the page sent in its arguments.
    EXPECT_EQ(h.call("echo", R"({"account":"a","expected":3,"extra":true})").value(),
              (fw::Json{{"account", "a"}, {"expected", 3}, {"window", "main"}}));
    EXPECT_EQ(h.call("fail").error(), "STORAGE_BUSY");
    // Names match exactly: neither a different case nor a trailing space finds `echo`.
    EXPECT_EQ(h.call("Echo").error(), "Command Echo not found");
    EXPECT_EQ(h.call("echo ").error(), "Command echo  not found");
    EXPECT_EQ(h.call("echo", R"({"expected":3})").error(),
              "command echo missing required key account");
    EXPECT_EQ(
        h.call("echo", R"({"account":"a","expected":-1})").error(),
        "invalid args `expected` for command `echo`: invalid value: integer `-1`, expected u64");
    // A result of 0 from `rfind` with position 0 means the error starts with this text. The
    // parser's own reason after it is left open. The body breaks off after a comma, so even the
    // intact `account` before it is not used.
    EXPECT_EQ(h.call("echo", R"({"account":"a",)")
                  .error()
                  .rfind("invalid args `account` for command `echo`: ", 0),
              0u);
    // The refusal names `account` because that is the first key the handler decodes.
    EXPECT_EQ(
        h.await(h.invoke_bytes("echo", "raw")).error(),
        "command echo expected a value for key account but the IPC call used a bytes payload");
    // A plug-in command that is not permitted gets the ACL answer, whereas an unknown plain
    // command gets "not found".
    EXPECT_EQ(h.call("plugin:window|minimize_all").error(),
              "Command plugin:window|minimize_all not allowed by ACL");
}

TEST_F(Bridge, AsyncCommandsAnswerFromTheRuntime) {
    // Both calls are started before either is awaited, so each answer must find its own
    // invocation, and the failing one must not affect the other.
    auto first = h.invoke("later", R"({"value":"x"})");
    auto bad = h.invoke("later", R"({"value":1})");
    EXPECT_EQ(h.await(first).value(), fw::Json("x"));
    EXPECT_EQ(
        h.await(bad).error(),
        "invalid args `value` for command `later`: invalid type: integer `1`, expected a string");
}

TEST_F(Bridge, OneAnswerPerInvocation) {
    auto answer = h.invoke("twice");
    EXPECT_EQ(h.await(answer).value(), fw::Json(1));
    // The count catches a second delivery that comparing the value alone would miss.
    EXPECT_EQ(answer.answer_count(), 1);
}

// The answer's text reaches the page byte for byte (spacing, number spelling, escapes), and
// reads as the same JSON value as any other answer.
TEST_F(Bridge, JsonTextAnswersPassThroughUnchanged) {
    // A million-character answer (1 << 20 letters plus two quotes) checks that large texts also
    // come through whole.
    const std::string big = "\"" + std::string(1 << 20, 'x') + "\"";
    for (const std::string& text :
         {std::string(R"({"a" : [1, 2.50, "\u00e9", null],"b":{}})"), std::string("-0.0"),
          std::string("\"caf\xC3\xA9\""), std::string("null"), big}) {
        for (const char* command : {"text", "text_later", "text_twice"}) {
            auto answer = h.invoke(command, R"({"value":)" + text + "}");
            EXPECT_EQ(h.await(answer).value(), fw::Json::parse(text)) << command;
            // The value check above would also pass for reformatted text, and this one demands the
            // same bytes.
            EXPECT_EQ(answer.json_text(), text) << command;
            EXPECT_EQ(answer.answer_count(), 1) << command;
        }
    }
    auto ordinary = h.invoke("echo", R"({"account":"a","expected":1})");
    EXPECT_TRUE(h.await(ordinary).has_value());
    // An answer given as a value has no text attached. This is how a caller tells the two routes
    // apart.
    EXPECT_EQ(ordinary.json_text(), std::nullopt);
    // The value is missing after the colon, so decoding fails and the command is rejected before
    // any text is sent.
    auto refused = h.invoke("text", R"({"value":})");
    EXPECT_FALSE(h.await(refused).has_value());
    EXPECT_EQ(refused.json_text(), std::nullopt);
}

TEST_F(Bridge, ForeignOriginAndUnknownWindowAreRefused) {
    // The arguments are valid, so only the foreign origin can cause the refusal.
    auto foreign =
        h.invoke("echo", R"({"account":"a","expected":1})", "main", "https://evil.example");
    EXPECT_EQ(h.await(foreign).error(), "Command echo not allowed by ACL");
    // The host merely begins with `localhost`. Comparing origins by prefix would let it through,
    // and the command itself is one that the main window may call.
    auto spoofed = h.invoke("plugin:app|version", "{}", "main", "talvor://localhost.evil");
    EXPECT_EQ(h.await(spoofed).error(), "Command plugin:app|version not allowed by ACL");
    // Here the window label is what differs, and the answer is the same as for a foreign origin.
    EXPECT_EQ(h.call("echo", R"({"account":"a","expected":1})", "other").error(),
              "Command echo not allowed by ACL");
}

TEST_F(Bridge, OpenerScope) {
    // The same address without a query is refused, while `?state=s` at the end makes it acceptable
    // further down.
    EXPECT_EQ(h.call("plugin:opener|open_url",
                     R"({"url":"https://app.talvor.example/api/auth/desktop/start"})")
                  .error(),
              "Command plugin:opener|open_url not allowed by ACL");
    EXPECT_EQ(h.call("plugin:opener|open_url", R"({"url":"https://example.org/"})").error(),
              "Command plugin:opener|open_url not allowed by ACL");
    // The address is one that is accepted below, so the extra `with` argument alone causes the
    // refusal.
    EXPECT_EQ(
        h.call(
             "plugin:opener|open_url",
             R"({"url":"https://app.talvor.example/api/auth/desktop/start?state=s","with":"/bin/sh"})")
            .error(),
        "Command plugin:opener|open_url not allowed by ACL");
    // None of the three refused calls may have reached the port.
    EXPECT_TRUE(h.port().opened_urls().empty());
    EXPECT_EQ(h.call("plugin:opener|open_url",
                     R"({"url":"https://app.talvor.example/api/auth/desktop/start?state=s"})")
                  .value(),
              fw::Json(nullptr));
    ASSERT_EQ(h.port().opened_urls().size(), 1u);
    EXPECT_EQ(h.port().opened_urls()[0].first,
              "https://app.talvor.example/api/auth/desktop/start?state=s");
    // Without an address there is nothing to match against the scope, so the answer is the missing
    // key rather than the ACL refusal.
    EXPECT_EQ(h.call("plugin:opener|open_url", R"({})").error(),
              "command plugin:opener|open_url missing required key url");
}

TEST_F(Bridge, WindowCommands) {
    EXPECT_EQ(h.call("plugin:window|is_maximized").value(), fw::Json(false));
    // The order matters: the toggle flips the state read just before, so `is_maximized` goes from
    // false to true.
    EXPECT_EQ(h.call("plugin:window|toggle_maximize").value(), fw::Json(nullptr));
    EXPECT_EQ(h.call("plugin:window|is_maximized").value(), fw::Json(true));
    EXPECT_EQ(h.call("plugin:window|minimize").value(), fw::Json(nullptr));
    EXPECT_TRUE(h.port().window("main")->minimized);
    EXPECT_EQ(h.call("plugin:window|start_dragging").value(), fw::Json(nullptr));
    // Makes the port fail the very call that has just succeeded, to show that a platform failure
    // comes back as the command's error instead of a null success.
    h.port().update_window("main", [](auto& w) { w.failing.insert("start_dragging"); });
    EXPECT_EQ(h.call("plugin:window|start_dragging").error(), "start_dragging failed");
    EXPECT_EQ(h.call("plugin:app|version").value(), fw::Json("0.1.128"));
}

TEST_F(Bridge, AutostartAndDeepLinkCommands) {
    EXPECT_EQ(h.call("plugin:autostart|is_enabled").value(), fw::Json(false));
    EXPECT_EQ(h.call("plugin:autostart|enable").value(), fw::Json(nullptr));
    // The registered entry holds the arguments given to the plug-in in `app_builder`, so both
    // places must change together.
    EXPECT_EQ(h.port().autostart_entry(), (std::vector<std::string>{"--autostart"}));
    EXPECT_EQ(h.call("plugin:autostart|is_enabled").value(), fw::Json(true));
    EXPECT_EQ(h.call("plugin:autostart|disable").value(), fw::Json(nullptr));
    EXPECT_FALSE(h.port().autostart_entry());
    // The port's failure text must reach the caller unchanged.
    h.port().fail_autostart("no autostart folder");
    EXPECT_EQ(h.call("plugin:autostart|enable").error(), "no autostart folder");
    // No link has been delivered in this test, and that is answered with null, not with an error.
    EXPECT_EQ(h.call("plugin:deep-link|get_current").value(), fw::Json(nullptr));
}

TEST(BridgeAcl, FrameworkCommandOutsideTheCapabilities) {
    auto context = HeadlessHarness::test_context();
    // Keeps the first capability only, then strips its autostart permissions. The plug-ins stay
    // registered, so a refusal below comes from permissions and not from an absent command.
    context.capabilities.resize(1);
    std::erase_if(context.capabilities[0].permissions,
                  [](const fw::Permission& p) { return p.identifier.starts_with("autostart:"); });
    HeadlessHarness h(app_builder(), context);
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.call("plugin:autostart|enable").error(),
              "Command plugin:autostart|enable not allowed by ACL");
    // The refused call must not have touched the port either.
    EXPECT_FALSE(h.port().autostart_entry());
    // This is the address that `OpenerScope` accepts, so the reduced capabilities alone make the
    // difference.
    EXPECT_EQ(h.call("plugin:opener|open_url",
                     R"({"url":"https://app.talvor.example/api/auth/desktop/start?state=s"})")
                  .error(),
              "Command plugin:opener|open_url not allowed by ACL");
}

TEST(BridgeStartUp, CallsWaitForTheStartUpHookAndStopAtExit) {
    // Declared before the harness because the hook holds a reference to it, and locals are
    // destroyed in reverse order.
    std::atomic<bool> setup_done = false;
    fw::Builder builder = app_builder();
    builder.setup([&](fw::App&) -> std::expected<void, std::string> {
        setup_done = true;
        return {};
    });
    HeadlessHarness h(std::move(builder));
    // Building without starting leaves the hook unrun, so a call made now has to wait.
    ASSERT_TRUE(h.build());
    auto early = h.invoke("plugin:app|version");
    EXPECT_FALSE(early.ready());
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(setup_done);
    // The early call is kept and answered after the start, not lost or rejected, so a page may
    // call before start-up is complete.
    EXPECT_EQ(h.await(early).value(), fw::Json("0.1.128"));

    h.app().exit(0);
    // Lets the exit take effect before the next call is made.
    h.run_until_idle();
    auto after = h.invoke("plugin:app|version");
    EXPECT_FALSE(after.ready());  // like a call the process outlives: never answered
}
