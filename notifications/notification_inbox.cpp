// The notification inbox store and the inbox commands.
#include "notifications/notification_inbox.hpp"

#include <chrono>
#include <unordered_set>

#include "notifications/codes.hpp"
#include "notifications/identifier.hpp"
#include "notifications/notification_badge.hpp"
#include "notifications/shown_toasts.hpp"

namespace talvor::notifications {
namespace {

std::unexpected<std::string> fail(const char* code) {
    return std::unexpected(std::string(code));
}

bool all_identifiers(const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        if (!is_identifier_text(id))
            return false;
    }
    return true;
}

bool is_known_status(std::string_view status) {
    return status == status_uncertain || status == status_submitted || status == status_failed;
}

bool entry_is_valid(const Entry& entry) {
    return is_identifier_text(entry.id) && all_identifiers(entry.task_ids) &&
           all_identifiers(entry.reminder_entry_ids) &&
           validate_reminder_occurrences(entry.reminder_entry_ids, entry.reminder_occurrences) &&
           is_known_status(entry.status);
}

fw::Json entries_json(const std::vector<Entry>& entries) {
    fw::Json out = fw::Json::array();
    for (const auto& entry : entries)
        out.push_back(entry_json(entry));
    return out;
}

fw::CommandResult badge_answer(NotificationHost& host, std::uint64_t count) {
    auto drawn = refresh_badge(host, count);
    if (!drawn)
        return std::unexpected(drawn.error());
    return fw::Json(nullptr);
}

}  // namespace

std::optional<std::uint64_t> system_clock_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::string inbox_key(std::string_view account) {
    std::string key(inbox_key_prefix);
    key += account;
    return key;
}

Outcome<> check_account(const store::sql::Connection& connection, std::string_view account) {
    if (!is_identifier_text(account))
        return fail(codes::validation_failed);
    auto body = store::sql::read_text(connection, "SELECT body FROM control WHERE key='account'",
                                      std::nullopt);
    if (!body)
        return fail(codes::storage_unavailable);
    const fw::Json value = fw::Json::parse(body->value_or("null"), nullptr, false);
    if (value.is_discarded())
        return fail(codes::storage_unavailable);
    if (value.is_object()) {
        auto user_id = value.find("userId");
        if (user_id != value.end() && user_id->is_string() &&
            user_id->get_ref<const std::string&>() == account) {
            return {};
        }
    }
    return fail(codes::auth_required);
}

Outcome<Inbox> load_inbox(const store::sql::Connection& connection, std::string_view account) {
    if (auto checked = check_account(connection, account); !checked) {
        return std::unexpected(checked.error());
    }
    const std::string key = inbox_key(account);
    auto body = store::sql::read_text(connection, "SELECT body FROM control WHERE key=?", key);
    if (!body)
        return fail(codes::storage_unavailable);
    if (!*body)
        return Inbox{};
    auto inbox = read_inbox_text(**body);
    if (!inbox)
        return fail(codes::storage_unavailable);
    if (inbox->version != 1 && inbox->version != 2)
        return fail(codes::schema_unsupported);
    inbox->version = inbox_version;
    for (const auto& entry : inbox->entries) {
        if (!entry_is_valid(entry))
            return fail(codes::storage_unavailable);
    }
    return std::move(*inbox);
}

Outcome<> save_inbox(const store::sql::Connection& connection, std::string_view account,
                     const Inbox& inbox) {
    auto text = write_inbox_text(inbox);
    if (!text)
        return fail(codes::storage_unavailable);
    if (!store::upsert_control(connection, inbox_key(account), *text)) {
        return fail(codes::storage_unavailable);
    }
    return {};
}

Outcome<> add_inbox_entry(const store::sql::Connection& connection, std::string_view account,
                          const NewEntry& entry, const Clock& clock) {
    const bool valid =
        is_identifier_text(entry.id) && entry.count >= 1 && entry.count <= new_entry_count_limit &&
        entry.task_ids.size() + entry.reminder_entry_ids.size() <= new_entry_id_limit &&
        all_identifiers(entry.reminder_entry_ids) && all_identifiers(entry.task_ids) &&
        validate_reminder_occurrences(entry.reminder_entry_ids, entry.reminder_occurrences) &&
        (entry.test || !entry.reminder_entry_ids.empty() || !entry.task_ids.empty());
    if (!valid)
        return fail(codes::validation_failed);

    auto inbox = load_inbox(connection, account);
    if (!inbox)
        return std::unexpected(inbox.error());
    for (const auto& stored : inbox->entries) {
        if (stored.id == entry.id)
            return fail(codes::notification_exists);
    }
    const auto now = clock();
    if (!now)
        return fail(codes::notification_failed);

    inbox->entries.push_back(Entry{.id = entry.id,
                                   .task_ids = entry.task_ids,
                                   .reminder_entry_ids = entry.reminder_entry_ids,
                                   .reminder_occurrences = entry.reminder_occurrences,
                                   .count = entry.count,
                                   .created_at = *now,
                                   .read = false,
                                   .status = std::string(status_uncertain),
                                   .test = entry.test});
    apply_retention(inbox->entries);
    return save_inbox(connection, account, *inbox);
}

Outcome<> set_entry_status(const store::sql::Connection& connection, std::string_view account,
                           std::string_view id, bool shown) {
    auto inbox = load_inbox(connection, account);
    if (!inbox)
        return std::unexpected(inbox.error());
    for (auto& entry : inbox->entries) {
        if (entry.id == id) {
            entry.status = shown ? status_submitted : status_failed;
            return save_inbox(connection, account, *inbox);
        }
    }
    return fail(codes::notification_missing);
}

Outcome<std::uint64_t> count_unread(const store::sql::Connection& connection,
                                    std::string_view account) {
    auto inbox = load_inbox(connection, account);
    if (!inbox)
        return std::unexpected(inbox.error());
    std::uint64_t unread = 0;
    for (const auto& entry : inbox->entries) {
        if (!entry.read && entry.status != status_failed)
            ++unread;
    }
    return unread;
}

std::vector<Entry> visible_entries(const std::vector<Entry>& entries) {
    std::vector<Entry> visible;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->status != status_failed)
            visible.push_back(*it);
    }
    return visible;
}

void apply_retention(std::vector<Entry>& entries) {
    std::vector<bool> keep(entries.size(), true);
    std::size_t budget = retained_read_entries;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const bool unread = !entries[i].read && entries[i].status != status_failed;
        if (unread)
            continue;
        if (budget > 0) {
            --budget;
        } else {
            keep[i] = false;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (keep[i]) {
            if (kept != i)
                entries[kept] = std::move(entries[i]);
            ++kept;
        }
    }
    entries.resize(kept);
}

fw::CommandResult notification_list(store::Database& db, std::string_view account) {
    auto lock = db.lock_or(codes::storage_unavailable);
    if (!lock)
        return std::unexpected(lock.error());
    auto inbox = load_inbox(**lock, account);
    if (!inbox)
        return std::unexpected(inbox.error());
    return entries_json(visible_entries(inbox->entries));
}

fw::CommandResult notification_read(NotificationHost& host, store::Database& db,
                                    std::string_view account, const std::vector<std::string>& ids) {
    auto lock = db.lock_or(codes::storage_unavailable);
    if (!lock)
        return std::unexpected(lock.error());
    const auto& connection = **lock;
    if (!all_identifiers(ids))
        return fail(codes::validation_failed);
    auto inbox = load_inbox(connection, account);
    if (!inbox)
        return std::unexpected(inbox.error());
    const std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
    for (auto& entry : inbox->entries) {
        if (wanted.contains(entry.id))
            entry.read = true;
    }
    if (auto saved = save_inbox(connection, account, *inbox); !saved) {
        return std::unexpected(saved.error());
    }
    auto unread = count_unread(connection, account);
    if (!unread)
        return std::unexpected(unread.error());
    return badge_answer(host, *unread);
}

fw::CommandResult notification_delete(NotificationHost& host, store::Database& db,
                                      std::string_view account,
                                      const std::vector<std::string>& ids) {
    auto lock = db.lock_or(codes::storage_unavailable);
    if (!lock)
        return std::unexpected(lock.error());
    const auto& connection = **lock;
    if (ids.size() > delete_id_limit || !all_identifiers(ids)) {
        return fail(codes::validation_failed);
    }
    auto inbox = load_inbox(connection, account);
    if (!inbox)
        return std::unexpected(inbox.error());
    const std::unordered_set<std::string_view> doomed(ids.begin(), ids.end());
    std::erase_if(inbox->entries, [&](const Entry& entry) { return doomed.contains(entry.id); });
    if (auto saved = save_inbox(connection, account, *inbox); !saved) {
        return std::unexpected(saved.error());
    }
    auto reloaded = load_inbox(connection, account);
    if (!reloaded)
        return std::unexpected(reloaded.error());
    auto unread = count_unread(connection, account);
    if (!unread)
        return std::unexpected(unread.error());
    (void)refresh_badge(host, *unread);  // the deletion stands; the list is what matters
    return entries_json(visible_entries(reloaded->entries));
}

fw::CommandResult notification_refresh_badge(NotificationHost& host, store::Database& db,
                                             const std::optional<std::string>& account) {
    auto lock = db.lock_or(codes::storage_unavailable);
    if (!lock)
        return std::unexpected(lock.error());
    std::uint64_t count = 0;
    if (account) {
        auto unread = count_unread(**lock, *account);
        if (!unread)
            return std::unexpected(unread.error());
        count = *unread;
    }
    return badge_answer(host, count);
}

fw::CommandResult notification_clear(NotificationHost& host, store::Database& db,
                                     std::string_view account) {
    auto lock = db.lock_or(codes::storage_unavailable);
    if (!lock)
        return std::unexpected(lock.error());
    const auto& connection = **lock;
    if (auto checked = check_account(connection, account); !checked) {
        return std::unexpected(checked.error());
    }
    const std::string key = inbox_key(account);
    auto statement = store::sql::Statement::prepare(connection, "DELETE FROM control WHERE key=?");
    if (!statement || !statement->bind_text(1, key) || !store::sql::execute_once(*statement)) {
        return fail(codes::storage_unavailable);
    }
    // Toasts of earlier runs are known by the handles kept for the account.
    const auto earlier = load_shown_toasts(connection, account);
    (void)forget_shown_toasts(connection, account);
    auto badge = refresh_badge(host, 0);
    // The shown notifications go even when the badge could not be redrawn.
    const bool withdrawn = host.withdraw_toasts(earlier).has_value();
    if (!badge)
        return std::unexpected(badge.error());
    if (!withdrawn)
        return fail(codes::notification_failed);
    return fw::Json(nullptr);
}

}  // namespace talvor::notifications
