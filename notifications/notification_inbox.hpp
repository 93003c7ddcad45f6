// The per-account notification inbox in the local store: the account check, load and save of the
// "notification-inbox:{account}" control record, the entry operations around a toast, and the
// bodies of the inbox commands.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"
#include "notifications/host.hpp"
#include "notifications/inbox_record.hpp"
#include "store/local_store.hpp"
#include "store/sqlite.hpp"

namespace talvor::notifications {

template <class T = void>
using Outcome = std::expected<T, std::string>;

inline constexpr std::string_view inbox_key_prefix = "notification-inbox:";
inline constexpr std::size_t new_entry_id_limit = 10'000;
inline constexpr std::uint32_t new_entry_count_limit = 10'000;
inline constexpr std::size_t delete_id_limit = 10'000;
inline constexpr std::size_t retained_read_entries = 100;

// Milliseconds since 1970-01-01 UTC; nullopt when the clock stands before 1970.
using Clock = std::function<std::optional<std::uint64_t>()>;
std::optional<std::uint64_t> system_clock_ms();

std::string inbox_key(std::string_view account);

// The connection functions expect the caller to hold the Database lock.

// The account is an identifier text and the signed-in one ("account" record's `userId`).
Outcome<> check_account(const store::sql::Connection& connection, std::string_view account);
// Checks the account, then reads and validates its inbox (version 1 is returned as 2; no row is
// an empty inbox).
Outcome<Inbox> load_inbox(const store::sql::Connection& connection, std::string_view account);
Outcome<> save_inbox(const store::sql::Connection& connection, std::string_view account,
                     const Inbox& inbox);

struct NewEntry {
    std::string id;
    std::vector<std::string> task_ids;
    std::vector<std::string> reminder_entry_ids;
    std::vector<ReminderOccurrence> reminder_occurrences;
    std::uint32_t count = 0;
    bool test = false;
};

// Validates and appends an unread "uncertain" entry, then applies the retention rule.
Outcome<> add_inbox_entry(const store::sql::Connection& connection, std::string_view account,
                          const NewEntry& entry, const Clock& clock = system_clock_ms);
// "submitted" when shown, else "failed"; "NOTIFICATION_MISSING" for an unknown id.
Outcome<> set_entry_status(const store::sql::Connection& connection, std::string_view account,
                           std::string_view id, bool shown);
// Entries neither read nor failed.
Outcome<std::uint64_t> count_unread(const store::sql::Connection& connection,
                                    std::string_view account);

// Entries that are not "failed", newest first.
std::vector<Entry> visible_entries(const std::vector<Entry>& entries);
// Keeps every unread entry and the newest 100 of the others (read or failed), in stored order.
void apply_retention(std::vector<Entry>& entries);

// Command bodies; each takes the Database lock for its whole run.
fw::CommandResult notification_list(store::Database& db, std::string_view account);
fw::CommandResult notification_read(NotificationHost& host, store::Database& db,
                                    std::string_view account, const std::vector<std::string>& ids);
fw::CommandResult notification_delete(NotificationHost& host, store::Database& db,
                                      std::string_view account,
                                      const std::vector<std::string>& ids);
fw::CommandResult notification_refresh_badge(NotificationHost& host, store::Database& db,
                                             const std::optional<std::string>& account);
fw::CommandResult notification_clear(NotificationHost& host, store::Database& db,
                                     std::string_view account);

}  // namespace talvor::notifications
