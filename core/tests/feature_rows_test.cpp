// The rows of note drafts, the vault and the desktop menu as the page reaches them: arguments
// taken by their JSON names and kinds, absent optional members, the caller of a menu command,
// and answers that come from a task on the runtime.
#include <gtest/gtest.h>

#include "core/dispatcher.hpp"
#include "core/feature_rows.hpp"
#include "framework/headless/harness.hpp"
#include "store/local_store.hpp"
#include "store/tests/test_folder.hpp"

using namespace talvor;
using fw::Json;
using fw::headless::HeadlessHarness;
using store::testing::TestFolder;

namespace {

// A result as JSON text, or "error:" and the code. Strings keep their quotes, so success and
// failure cannot look alike.
std::string answer_text(const fw::CommandResult& result) {
    return result ? result->dump() : "error:" + result.error();
}

// The application-like context, with a second window that commands may come from.
fw::Context context_with_settings_window() {
    fw::Context context = HeadlessHarness::test_context();
    // Covers the window labelled "settings", so its commands get as far as the menu command's own
    // caller rule. MenuCommandsAnswerFromTheirTaskForMainOnly needs this to see VALIDATION_FAILED
    // from that window.
    context.capabilities.push_back(fw::Capability{"settings-window", {"settings"}, {}});
    return context;
}

class FeatureRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fw::Builder builder;
        builder.manage<store::Database>(store::open_local_store(temp_.path() / "store").value());
        builder.invoke_handler(
            [](fw::App& app, fw::Invocation& inv) { return core::dispatch_command(app, inv); });
        // Takes over the builder, so the store and the handler must be registered before it.
        harness_ =
            std::make_unique<HeadlessHarness>(std::move(builder), context_with_settings_window());
        ASSERT_TRUE(harness_->start());
        // The edit commands refuse a window without focus, so "main" starts in the foreground.
        harness_->port().update_window("main", [](auto& w) { w.foreground = true; });
    }

    // The window is the label the call comes from. It defaults to "main", the one caller the menu
    // commands accept.
    std::string call(const std::string& command, const std::string& json,
                     const std::string& window = "main") {
        return answer_text(harness_->call(command, json, window));
    }

    // Declared first so that the folder outlives the harness that was given the store opened in
    // it.
    TestFolder temp_;
    std::unique_ptr<HeadlessHarness> harness_;
};

TEST_F(FeatureRowsTest, DraftArgumentsByTheirNames) {
    const std::string value = R"({"content":"c","title":"t","starred":true,"tagIds":[]})";
    // The answer is the stored record itself. "ignored" names no parameter and has no effect.
    const auto record = Json::parse(call(
        "draft_change", R"({"account":"a-1","key":"note-1","expected":0,"updatedAt":"u","value":)" +
                            value + R"(,"baseRevision":7,"ignored":[1]})"));
    // The revision counts changes: expected 0 means no earlier one, so this becomes revision 1,
    // and the delete below, with expected 1, becomes revision 2.
    EXPECT_EQ(record, (Json{{"key", "note-1"},
                            {"revision", 1},
                            {"baseRevision", 7},
                            {"updatedAt", "u"},
                            {"value", Json::parse(value)}}));
    EXPECT_EQ(Json::parse(call("draft_get", R"({"account":"a-1","key":"note-1"})")), record);

    // Without `value` the change deletes, without `baseRevision` the record holds null.
    EXPECT_EQ(Json::parse(call("draft_change",
                               R"({"account":"a-1","key":"note-1","expected":1,"updatedAt":"u"})")),
              (Json{{"key", "note-1"},
                    {"revision", 2},
                    {"baseRevision", nullptr},
                    {"updatedAt", "u"},
                    {"value", nullptr}}));
    // The delete answered with a record of revision 2, but reading the draft now gives plain null.
    EXPECT_EQ(call("draft_get", R"({"account":"a-1","key":"note-1"})"), "null");
    // The revision survives the delete, so expected 0 conflicts even though draft_get shows
    // nothing. A caller with old knowledge cannot start the draft afresh.
    EXPECT_EQ(call("draft_change",
                   R"({"account":"a-1","key":"note-1","expected":0,"updatedAt":"u","value":null})"),
              "error:DRAFT_CONFLICT");
}

TEST_F(FeatureRowsTest, ArgumentFailuresAreTheBridgesAndComeFirst) {
    struct Case {
        std::string command;
        std::string json;
        std::string answer;
    };
    // Several cases also show the order of checks: the one with a wrong baseRevision lacks
    // updatedAt as well, yet baseRevision is reported, so it is looked at first.
    const std::vector<Case> cases = {
        {"draft_get", R"({"key":"k"})", "command draft_get missing required key account"},
        {"draft_change", R"({"account":"a","key":"k","expected":-1,"updatedAt":"u"})",
         "invalid args `expected` for command `draft_change`"},
        {"draft_change", R"({"account":"a","key":"k","expected":1.5,"updatedAt":"u"})",
         "invalid args `expected` for command `draft_change`"},
        {"draft_change", R"({"account":"a","key":"k","expected":0,"baseRevision":"1"})",
         "invalid args `baseRevision` for command `draft_change`"},
        {"draft_change", R"({"account":"a","key":"k","expected":0})",
         "command draft_change missing required key updatedAt"},
        {"vault_get", R"({"key":5})", "invalid args `key` for command `vault_get`"},
        {"vault_set", R"({"key":"k","value":5})", "invalid args `value` for command `vault_set`"},
        {"desktop_run_command", R"({})",
         "command desktop_run_command missing required key command"},
        {"desktop_run_command", R"({"command":["copy"]})",
         "invalid args `command` for command `desktop_run_command`"},
    };
    for (const auto& c : cases) {
        // Compared by its start only, because the "invalid args" answers go on with a detail that
        // is not fixed here.
        const std::string got = call(c.command, c.json);
        EXPECT_TRUE(got.starts_with("error:" + c.answer))
            << c.command << " " << c.json << ": " << got;
    }
    // The bridge refused before any body ran.
    EXPECT_EQ(call("draft_get", R"({"account":"a","key":"k"})"), "null");
    // Neither refused vault call left a credential behind, including the vault_set whose key was
    // valid and only its value wrong.
    EXPECT_TRUE(harness_->port().credentials().empty());
}

TEST_F(FeatureRowsTest, VaultValueNullOrAbsentDeletes) {
    EXPECT_EQ(call("vault_get", R"({"key":"s"})"), "null");
    EXPECT_EQ(call("vault_set", R"({"key":"s","value":"t\u00e9\ud83d\ude00"})"), "null");
    EXPECT_EQ(Json::parse(call("vault_get", R"({"key":"s"})")), Json("té😀"));
    EXPECT_EQ(call("vault_set", R"({"key":"s"})"), "null");
    EXPECT_EQ(call("vault_get", R"({"key":"s"})"), "null");
    // Stored again so that the explicit null has something to delete; otherwise the last read
    // would be null in any case.
    EXPECT_EQ(call("vault_set", R"({"key":"s","value":"x"})"), "null");
    EXPECT_EQ(call("vault_set", R"({"key":"s","value":null})"), "null");
    EXPECT_EQ(call("vault_get", R"({"key":"s"})"), "null");
}

TEST_F(FeatureRowsTest, MenuCommandsAnswerFromTheirTaskForMainOnly) {
    // Ctrl down, A down, A up, Ctrl up have reached the window by the time the answer is there, so
    // the keys can be read without draining the loop.
    EXPECT_EQ(call("desktop_run_command", R"({"command":"select-all"})"), "null");
    const std::vector<fw::KeyEvent> keys = {
        {0x11, false}, {0x41, false}, {0x41, true}, {0x11, true}};
    EXPECT_EQ(harness_->port().window("main")->keys, keys);

    EXPECT_EQ(call("desktop_run_command", R"({"command":"new-note"})"), "null");
    ASSERT_EQ(harness_->emitted("desktop-command").size(), 1u);
    EXPECT_EQ(harness_->emitted("desktop-command")[0].payload, Json("new-note"));

    // One name of each kind, a keystroke, a forwarded name and the exit, so the caller rule is
    // shown to come before all three.
    for (const std::string name : {"copy", "new-note", "quit"}) {
        EXPECT_EQ(call("desktop_run_command", R"({"command":")" + name + "\"}", "settings"),
                  "error:VALIDATION_FAILED")
            << name;
    }
    // Lets any work that was queued by mistake run, so the unchanged keys, event count and exit
    // status below mean something.
    harness_->run_until_idle();
    EXPECT_EQ(harness_->port().window("main")->keys, keys);
    EXPECT_EQ(harness_->emitted("desktop-command").size(), 1u);
    EXPECT_FALSE(harness_->exit_status());

    // Set last, since a held modifier would also have refused the earlier keystroke. The error
    // code passes from the task to the page unchanged.
    harness_->port().set_modifier_held(true);
    EXPECT_EQ(call("desktop_run_command", R"({"command":"undo"})"), "error:EDIT_FOCUS_REQUIRED");
}

TEST_F(FeatureRowsTest, WebsiteTakesNoArguments) {
    // The command has no url parameter, so the member is ignored like any unknown one and does not
    // cause an argument failure.
    const std::string got = call("desktop_open_website", R"({"url":"https://elsewhere.example"})");
    const auto opened = harness_->port().opened_urls();
    // Whatever the page sends, only the build's own origin can be opened.
    for (const auto& [url, with] : opened)
        EXPECT_EQ(url.find("elsewhere"), std::string::npos);
    // Which answer comes depends on the origin the program was built with: null for one that can
    // be opened, CONFIG_REQUIRED otherwise.
    EXPECT_TRUE(got == "null" || got == "error:CONFIG_REQUIRED") << got;
    // Ties the answer to the effect: success means exactly one address was opened, a refusal means
    // none.
    EXPECT_EQ(opened.size(), got == "null" ? 1u : 0u);
}

}  // namespace
