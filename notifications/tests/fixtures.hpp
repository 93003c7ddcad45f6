// Test fixtures for the notification services: a temporary local store with the signed-in
// account, and a recording NotificationHost with injectable failures.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "notifications/host.hpp"
#include "notifications/notification_inbox.hpp"
#include "store/local_store.hpp"
#include "store/sqlite.hpp"
#include "store/tests/test_folder.hpp"

namespace talvor::notifications::testing {

// The two identifiers differ only in their last digit, b against c, so a comparison that stopped
// short of the full text would take one for the other. Both contain letters, which lets a test
// build an upper-case form that is a different string.
inline constexpr std::string_view account_id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
inline constexpr std::string_view other_account = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c";

// The n-th identifier of a test (distinct for distinct n, all lower-case hex).
inline std::string uuid(unsigned n) {
    // Thirty-six characters and the terminating zero. The last group is padded to twelve digits,
    // so the length does not depend on n: uuid(10) ends in 00000000000a.
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-7000-8000-%012x", n);
    return text;
}

// A fresh folder with HOME and XDG_* pointed into it, shared with the core's tests.
using TempFolder = store::testing::TestFolder;

// A local store in a temporary folder; `account_id` is signed in unless a test changes it.
class StoreFixture : public ::testing::Test {
  protected:
    // A fatal failure here makes the test framework skip the test body, so db_ is filled whenever
    // a test runs.
    void SetUp() override {
        auto connection = store::open_local_store(temp_.path() / "store");
        ASSERT_TRUE(connection.has_value()) << connection.error();
        db_.emplace(std::move(*connection));
        sign_in(account_id);
    }

    store::Database& db() { return *db_; }
    // The result of lock() is a temporary that is gone once the reference is returned, so the
    // caller does not hold it while using the connection.
    const store::sql::Connection& connection() { return *db_->lock().value(); }

    // The name is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes.
    void sign_in(std::string_view user) {
        put("account", "{\"userId\":\"" + std::string(user) + "\",\"name\":\"x\"}");
    }
    // ASSERT_TRUE needs a void function and returns only from this helper: after a failed write
    // the calling test goes on, with the failure recorded.
    void put(std::string_view key, std::string_view body) {
        auto lock = db_->lock();
        ASSERT_TRUE(store::upsert_control(**lock, key, body).has_value());
    }
    void remove(std::string_view key) {
        auto lock = db_->lock();
        auto statement = store::sql::Statement::prepare(**lock, "DELETE FROM control WHERE key=?");
        ASSERT_TRUE(statement.has_value());
        ASSERT_TRUE(statement->bind_text(1, key).has_value());
        ASSERT_TRUE(store::sql::execute_once(*statement).has_value());
    }
    // A missing row gives nullopt quietly. A failed read also gives nullopt but marks the test as
    // failed, so the two cannot be confused.
    std::optional<std::string> get(std::string_view key) {
        auto lock = db_->lock();
        auto body = store::sql::read_text(**lock, "SELECT body FROM control WHERE key=?", key);
        EXPECT_TRUE(body.has_value());
        return body ? *body : std::nullopt;
    }
    // Reads the row of the fixed account whoever is signed in, and returns its raw text without
    // passing through load_inbox.
    std::optional<std::string> stored_inbox() { return get(inbox_key(account_id)); }

    // Declared before db_ so that it is destroyed after it: the database closes before its folder
    // goes.
    TempFolder temp_;
    std::optional<store::Database> db_;
};

// Records what the notification services ask of the application.
class FakeHost : public NotificationHost {
  public:
    // The fields from here to post_accepted, and toast_actions further down, are set by a test to
    // decide what the host answers.
    std::optional<fw::RgbaImage> icon;
    bool tray = true;
    bool window = true;
    // Compared with the names the methods below use; a name that no method looks up has no effect.
    // To refuse post_to_ui, clear post_accepted instead.
    std::set<std::string> failing;  // "set_tray_icon", "set_tray_tooltip", "set_overlay", ...
    bool allowed = true;
    bool post_accepted = true;

    std::optional<fw::RgbaImage> tray_icon;
    std::optional<std::string> tooltip;
    std::optional<std::string> tray_label;
    bool toast_actions = true;
    // Filled even when the withdrawal is made to fail, while `withdrawn` counts successes only.
    std::vector<std::vector<std::string>> withdrawn_handles;  // per withdraw call
    // An outer value holding an empty inner one means the overlay was cleared.
    std::optional<std::optional<BadgeOverlay>> overlay;       // outer: never set
    // Names in call order, failed attempts included. The has_ queries, set_activation_handler and
    // post_to_ui leave no trace here.
    std::vector<std::string> calls;
    std::vector<fw::Toast> toasts;
    int withdrawn = 0;
    int settings_opened = 0;
    int windows_shown = 0;
    std::vector<std::pair<std::string, fw::Json>> events;
    std::deque<std::move_only_function<void()>> posted;

    // Guards handler and handler_changes only; mutable so that the const readers can lock it.
    mutable std::mutex handler_mutex;
    ActivationHandler handler;
    int handler_changes = 0;

    FakeHost() {
        fw::RgbaImage image;
        image.width = image.height = 4;
        // Sixteen pixels of four bytes. Red climbs from 0 to 150 in steps of 10, so no two pixels
        // are alike and a moved or changed one can be noticed.
        for (int i = 0; i < 16; ++i) {
            image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(10 * i), 20, 30, 255});
        }
        icon = image;
    }

    std::optional<fw::RgbaImage> default_window_icon() const override { return icon; }
    bool has_tray(std::string_view id) const override { return tray && id == tray_id; }
    // An injected failure returns before the assignment, so the field keeps the last image that
    // was accepted. The tooltip, label and overlay setters work the same way.
    fw::PortResult<> set_tray_icon(std::string_view, const fw::RgbaImage& image) override {
        if (auto f = check("set_tray_icon"); !f)
            return f;
        tray_icon = image;
        return {};
    }
    fw::PortResult<> set_tray_tooltip(std::string_view, const std::string& text) override {
        if (auto f = check("set_tray_tooltip"); !f)
            return f;
        tooltip = text;
        return {};
    }
    fw::PortResult<> set_tray_label(std::string_view, const std::string& text) override {
        if (auto f = check("set_tray_label"); !f)
            return f;
        tray_label = text;
        return {};
    }
    bool has_window(std::string_view label) const override {
        return window && label == main_window_label;
    }
    fw::PortResult<> set_overlay(std::string_view, const std::optional<BadgeOverlay>& o) override {
        if (auto f = check("set_overlay"); !f)
            return f;
        overlay = o;
        return {};
    }
    fw::PortResult<bool> notifications_allowed() override {
        if (auto f = check("notifications_allowed"); !f)
            return std::unexpected(f.error());
        return allowed;
    }
    fw::PortResult<bool> toast_actions_available() override {
        if (auto f = check("toast_actions_available"); !f)
            return std::unexpected(f.error());
        return toast_actions;
    }
    // Handles count from the size after the push, so the first toast gets handle-1. A failed call
    // stores nothing and uses up no number.
    fw::PortResult<std::string> show_toast(const fw::Toast& toast) override {
        if (auto f = check("show_toast"); !f)
            return std::unexpected(f.error());
        toasts.push_back(toast);
        return "handle-" + std::to_string(toasts.size());
    }
    fw::PortResult<> withdraw_toasts(const std::vector<std::string>& handles) override {
        withdrawn_handles.push_back(handles);
        if (auto f = check("withdraw_toasts"); !f)
            return f;
        ++withdrawn;
        return {};
    }
    fw::PortResult<> open_notification_settings() override {
        if (auto f = check("open_notification_settings"); !f)
            return f;
        ++settings_opened;
        return {};
    }
    // Only installing a handler can be refused; passing an empty one to remove it succeeds even
    // while the failure is injected. Removals raise handler_changes too.
    fw::PortResult<> set_activation_handler(ActivationHandler h) override {
        std::lock_guard lock(handler_mutex);
        if (failing.contains("set_activation_handler") && h)
            return std::unexpected("refused");
        handler = std::move(h);
        ++handler_changes;
        return {};
    }
    bool post_to_ui(std::move_only_function<void()> task) override {
        if (!post_accepted)
            return false;
        posted.push_back(std::move(task));
        return true;
    }
    void show_main_window() override {
        calls.push_back("show_main_window");
        ++windows_shown;
    }
    void emit(std::string_view event, const fw::Json& payload) override {
        calls.push_back("emit");
        events.emplace_back(std::string(event), payload);
    }

    // Each task leaves the queue before it runs, so it may post further tasks. Those run in the
    // same call and are included in the count.
    std::size_t run_posted() {
        std::size_t ran = 0;
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
            ++ran;
        }
        return ran;
    }
    bool has_handler() const {
        std::lock_guard lock(handler_mutex);
        return static_cast<bool>(handler);
    }
    int handler_change_count() const {
        std::lock_guard lock(handler_mutex);
        return handler_changes;
    }

  private:
    // Logs before looking for a failure, so a test can see that an operation was attempted even if
    // it was refused.
    fw::PortResult<> check(const std::string& operation) {
        calls.push_back(operation);
        if (failing.contains(operation))
            return std::unexpected("injected failure");
        return {};
    }
};

}  // namespace talvor::notifications::testing
