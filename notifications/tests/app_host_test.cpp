// The notification commands through the application on the headless port: a reminder toast
// from the page, the inbox and badge that follow it, a click that brings the window back, and
// the argument forms the router accepts.
#include <gtest/gtest.h>

#include <thread>

#include "framework/headless/harness.hpp"
#include "notifications/codes.hpp"
#include "notifications/commands.hpp"
#include "notifications/notification_badge.hpp"
#include "notifications/shown_toasts.hpp"
#include "notifications/tests/fixtures.hpp"

namespace talvor::notifications {
namespace {

using namespace std::chrono_literals;
using testing::account_id;
using testing::uuid;

void show_window(const fw::App& app) {
    if (auto window = app.window("main")) {
        (void)window->unminimize();
        (void)window->show();
        (void)window->set_focus();
    }
}

class AppCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        auto connection = store::open_local_store(temp_.path() / "store");
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE(store::upsert_control(*connection, "account",
                                          "{\"userId\":\"" + std::string(account_id) + "\"}"));
        fw::Builder builder;
        builder.manage<store::Database>(std::move(*connection))
            .manage<ActivationState>()
            .plugin(fw::NotificationPlugin{})
            .invoke_handler(handle_notification_command)
            .setup([](fw::App& app) -> std::expected<void, std::string> {
                (void)start_toast_activator(app, show_window);
                auto tray = app.create_tray(fw::TrayIconSpec{
                    std::string(tray_id), *app.default_window_icon(), "Talvor", "", {}, nullptr});
                if (!tray)
                    return std::unexpected(tray.error());
                return {};
            });
        harness_.emplace(std::move(builder));
        auto started = harness_->start();
        ASSERT_TRUE(started.has_value()) << started.error();
    }
    void TearDown() override {
        if (harness_)
            stop_toast_activator(harness_->app());
    }

    fw::headless::HeadlessHarness& h() { return *harness_; }
    std::string call(const std::string& command, const std::string& json = "{}") {
        auto result = h().call(command, json);
        return result ? result->dump() : result.error();
    }

    testing::TempFolder temp_;
    std::optional<fw::headless::HeadlessHarness> harness_;
};

TEST_F(AppCommands, ReminderToastFromThePageToTheClick) {
    const std::string id = uuid(1), reminder = uuid(2);
    EXPECT_EQ(call("notify_summary", "{\"count\":1,\"account\":\"" + std::string(account_id) +
                                         "\",\"id\":\"" + id +
                                         "\",\"taskIds\":[],\"reminderEntryIds\":[\"" + reminder +
                                         "\"],\"reminderOccurrences\":[{\"reminderEntryId\":\"" +
                                         reminder + "\",\"dueDate\":\"2026-03-01\"}]}"),
              "null");
    ASSERT_EQ(h().port().toasts().size(), 1u);
    EXPECT_EQ(
        h().port().toasts()[0],
        (fw::Toast{"Talvor reminder", "You have a reminder due. Open Talvor to view the reminder.",
                   "Open reminder", "notification:" + id}));

    auto list = h().call("notification_list", "{\"account\":\"" + std::string(account_id) + "\"}");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].at("status"), "submitted");

    auto tray = h().port().tray(std::string(tray_id));
    ASSERT_TRUE(tray.has_value());
    EXPECT_EQ(tray->spec.tooltip, badge_tooltip(1));
    EXPECT_EQ(tray->spec.icon.width, 32u);
    ASSERT_TRUE(h().port().window("main")->overlay.has_value());

    EXPECT_EQ(tray->spec.label, "1");

    // The click: the window comes forward, presented with the click's activation token, and
    // the page is told.
    h().port().activate_toast("notification:" + id, "click-token");
    h().run_until_idle();
    EXPECT_TRUE(h().port().window("main")->visible);
    EXPECT_EQ(h().port().window("main")->activation_token, "click-token");
    EXPECT_EQ(h().emitted("native-notification-activation").size(), 1u);
    EXPECT_EQ(call("notification_take_activation"), "[\"notification:" + id + "\"]");
    EXPECT_EQ(call("notification_take_activation"), "[]");

    // Reading it clears the badge back to the plain icon.
    EXPECT_EQ(call("notification_read",
                   "{\"account\":\"" + std::string(account_id) + "\",\"ids\":[\"" + id + "\"]}"),
              "null");
    tray = h().port().tray(std::string(tray_id));
    EXPECT_EQ(tray->spec.tooltip, "Talvor");
    EXPECT_EQ(tray->spec.icon, *h().app().default_window_icon());
    EXPECT_FALSE(h().port().window("main")->overlay.has_value());
    EXPECT_EQ(tray->spec.label, "");
}

// Clearing reaches the toasts of earlier runs by the handles kept for the account; the record of
// handles goes with the inbox.
TEST_F(AppCommands, ClearWithdrawsTheToastsOfEarlierRunsByTheirHandles) {
    const std::string account = "\"account\":\"" + std::string(account_id) + "\"";
    ASSERT_EQ(call("notify_test", "{" + account + ",\"id\":\"" + uuid(1) + "\"}"), "null");
    ASSERT_EQ(call("notify_test", "{" + account + ",\"id\":\"" + uuid(2) + "\"}"), "null");
    auto* db = h().app().try_state<store::Database>();
    {
        auto held = db->lock();
        EXPECT_EQ(store::sql::read_text(**held, "SELECT body FROM control WHERE key=?",
                                        shown_toasts_key(account_id))
                      .value(),
                  R"(["headless-toast-1","headless-toast-2"])");
    }
    ASSERT_EQ(call("notification_clear", "{" + account + "}"), "null");
    EXPECT_EQ(h().port().withdrawn_handles(),
              (std::vector<std::string>{"headless-toast-1", "headless-toast-2"}));
    auto held = db->lock();
    EXPECT_EQ(store::sql::read_text(**held, "SELECT body FROM control WHERE key=?",
                                    shown_toasts_key(account_id))
                  .value(),
              std::nullopt);
}

TEST_F(AppCommands, ActionsAvailableAsTheNotificationServerSays) {
    EXPECT_EQ(call("notification_actions_available"), "true");
    h().port().set_toast_actions_available(false);
    EXPECT_EQ(call("notification_actions_available"), "false");
    h().port().fail_notifications_allowed("no server");
    EXPECT_EQ(call("notification_actions_available"), codes::notification_failed);
}

TEST_F(AppCommands, ArgumentForms) {
    const std::string base = "{\"count\":2,\"account\":\"" + std::string(account_id) +
                             "\",\"taskIds\":[\"" + uuid(7) + "\"]";
    // Absent and null optional lists count as empty.
    EXPECT_EQ(call("notify_summary", base + ",\"id\":\"" + uuid(1) + "\"}"), "null");
    EXPECT_EQ(
        call("notify_summary", base + ",\"id\":\"" + uuid(2) +
                                   "\",\"reminderEntryIds\":null,\"reminderOccurrences\":null}"),
        "null");
    // An occurrence with a third member, or not an array: refused before anything is shown.
    const auto refused = call(
        "notify_summary", base + ",\"id\":\"" + uuid(3) + "\",\"reminderEntryIds\":[\"" + uuid(8) +
                              "\"],\"reminderOccurrences\":[{\"reminderEntryId\":\"" + uuid(8) +
                              "\",\"dueDate\":\"2026-03-01\",\"x\":\"y\"}]}");
    EXPECT_TRUE(
        refused.starts_with("invalid args `reminderOccurrences` for command `notify_summary`: "))
        << refused;
    EXPECT_TRUE(
        call("notify_summary", base + ",\"id\":\"" + uuid(3) + "\",\"reminderOccurrences\":{}}")
            .starts_with("invalid args `reminderOccurrences`"));
    EXPECT_EQ(call("notify_summary", "{\"count\":1,\"account\":\"" + std::string(account_id) +
                                         "\",\"id\":\"" + uuid(4) + "\"}"),
              "command notify_summary missing required key taskIds");
    EXPECT_EQ(h().port().toasts().size(), 2u);

    EXPECT_EQ(call("notification_refresh_badge", "{}"), "null");
    EXPECT_EQ(call("notification_refresh_badge", "{\"account\":null}"), "null");
    EXPECT_EQ(call("notification_allowed"), "true");
    EXPECT_EQ(call("notification_open_settings"), "null");
    EXPECT_EQ(h().port().notification_settings_opened(), 1u);
    EXPECT_EQ(call("notification_delete", "{\"account\":\"" + std::string(account_id) +
                                              "\",\"ids\":[\"" + uuid(1) + "\"]}")
                      .size() > 2,
              true);
    EXPECT_EQ(h().call("no_such_command").error(), "Command no_such_command not found");
}

TEST_F(AppCommands, ToastsStopWithTheActivator) {
    stop_toast_activator(h().app());
    auto* state = h().app().try_state<ActivationState>();
    ASSERT_NE(state, nullptr);
    for (int i = 0; i < 2000 && state->registered().load(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(call("notify_test",
                   "{\"account\":\"" + std::string(account_id) + "\",\"id\":\"" + uuid(1) + "\"}"),
              codes::notification_failed);
    EXPECT_EQ(call("notification_allowed"), codes::notification_failed);
}

}  // namespace
}  // namespace talvor::notifications
