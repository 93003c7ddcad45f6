// The notification inbox document of one account (Inbox, Entry, ReminderOccurrence): its strict
// text reader, its compact writer and the checks applied to reminder occurrences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"

namespace talvor::notifications {

struct ReminderOccurrence {
    std::string reminder_entry_id;
    std::string due_date;  // YYYY-MM-DD
    friend bool operator==(const ReminderOccurrence&, const ReminderOccurrence&) = default;
};

inline constexpr std::string_view status_uncertain = "uncertain";
inline constexpr std::string_view status_submitted = "submitted";
inline constexpr std::string_view status_failed = "failed";

struct Entry {
    std::string id;
    std::vector<std::string> task_ids;
    std::vector<std::string> reminder_entry_ids;
    std::vector<ReminderOccurrence> reminder_occurrences;
    std::uint32_t count = 0;
    std::uint64_t created_at = 0;  // milliseconds since 1970-01-01 UTC
    bool read = false;
    std::string status{status_uncertain};
    bool test = false;
    friend bool operator==(const Entry&, const Entry&) = default;
};

inline constexpr std::uint32_t inbox_version = 2;

struct Inbox {
    std::uint32_t version = inbox_version;
    std::vector<Entry> entries;  // order of addition, oldest first
    friend bool operator==(const Inbox&, const Inbox&) = default;
};

// Parses stored text under the accepted form: one JSON value (object or positional array per
// record), no unknown or repeated members, exact types, unsigned integers without fraction,
// exponent or sign. Versions, identifiers, statuses and occurrences are not judged here.
std::optional<Inbox> read_inbox_text(std::string_view text);

// Compact JSON, members in declaration order, every member present. nullopt when a string is
// not valid UTF-8.
std::optional<std::string> write_inbox_text(const Inbox& inbox);

// The occurrence list of the `reminderOccurrences` command argument: an array whose elements
// are {reminderEntryId, dueDate} objects with exactly those two string members, or arrays of
// exactly two strings. Only the form is judged. On refusal, the reason text.
std::optional<std::vector<ReminderOccurrence>> read_occurrence_list(std::string_view json_text,
                                                                    std::string* reason);

// YYYY-MM-DD naming a real calendar day of the years 0001 to 9999.
bool is_due_date(std::string_view text);

// At most one occurrence per listed reminder entry, each naming one of `reminder_entry_ids`
// and a real date; no more occurrences than reminder entry ids.
bool validate_reminder_occurrences(const std::vector<std::string>& reminder_entry_ids,
                                   const std::vector<ReminderOccurrence>& reminder_occurrences);

// The entry as the interface receives it (camelCase members).
fw::Json entry_json(const Entry& entry);

}  // namespace talvor::notifications
