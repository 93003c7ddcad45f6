// Strict reading and compact writing of the notification inbox document.
#include "notifications/inbox_record.hpp"

#include <array>
#include <exception>
#include <limits>
#include <unordered_set>

namespace talvor::notifications {
namespace {

using fw::Json;

// Parses one JSON value, refusing objects that name a member twice (the generic reader would
// silently keep the last one) and a leading byte-order mark (the reader would skip it).
std::optional<Json> parse_strict(std::string_view text, std::string* reason) {
    // Stores the reason only when the caller passed somewhere to put it; read_inbox_text passes
    // nullptr and learns of a refusal from nullopt alone.
    auto refuse = [&](std::string why) -> std::optional<Json> {
        if (reason)
            *reason = std::move(why);
        return std::nullopt;
    };
    if (text.starts_with("\xEF\xBB\xBF"))
        return refuse("unexpected byte-order mark");

    // One set of seen names per object still open, innermost last. A name therefore counts as
    // repeated only within its own object: {"a":{"a":1}} passes, while {"a":1,"a":2} sets the
    // flag.
    std::vector<std::unordered_set<std::string>> open_objects;
    bool repeated = false;
    auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::key:
                // On a key event the parsed value holds the member name as a string; insert
                // reports false in second when that name is already in the innermost set.
                if (!open_objects.empty() &&
                    !open_objects.back().insert(parsed.get<std::string>()).second) {
                    repeated = true;
                }
                break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty())
                    open_objects.pop_back();
                break;
            default:
                break;
        }
        // Returning true keeps the value in the result. Returning false would make the parser drop
        // it silently, so a repeat is only flagged here and refused once parsing has ended.
        return true;
    };
    try {
        // The last two arguments turn exceptions on, so that malformed text reaches the catch
        // below with the parser's message, and leave comments a syntax error. Text after the first
        // complete value also throws.
        Json value = Json::parse(text.begin(), text.end(), watch, true, false);
        if (repeated)
            return refuse("an object names one member twice");
        return value;
    } catch (const std::exception& error) {
        return refuse(error.what());
    }
}

// The members of one record in declaration order; an absent optional member is nullptr.
template <std::size_t N>
using Members = std::array<const Json*, N>;

// Maps a record to pointers in the order of names, whether it was written as an object or as a
// positional array. The pointers lead into value, so value must outlive the result and stay
// unchanged while they are in use.
template <std::size_t N>
std::optional<Members<N>> record_members(const Json& value,
                                         const std::array<std::string_view, N>& names,
                                         const std::array<bool, N>& required) {
    Members<N> found{};
    if (value.is_array()) {
        // The positional form has no way to leave a member out: all N elements must be there,
        // optional ones included, and so required is not consulted. An entry array of eight
        // elements is refused.
        if (value.size() != N)
            return std::nullopt;
        for (std::size_t i = 0; i < N; ++i)
            found[i] = &value[i];
        return found;
    }
    if (!value.is_object())
        return std::nullopt;
    for (const auto& [name, member] : value.items()) {
        std::size_t i = 0;
        while (i < N && names[i] != name)
            ++i;
        // A name outside the table refuses the whole record, so text holding a member this code
        // does not know is unreadable rather than partly read.
        if (i == N)
            return std::nullopt;
        found[i] = &member;
    }
    // Only the object form can leave gaps. A missing required member refuses the record; a missing
    // optional one stays nullptr for the caller to test.
    for (std::size_t i = 0; i < N; ++i) {
        if (required[i] && !found[i])
            return std::nullopt;
    }
    return found;
}

// Only plain non-negative integers count: the reader types a fraction or an exponent as a
// float, a minus sign as signed and an integer beyond 64 bits as a float.
template <class T>
std::optional<T> read_unsigned(const Json& value) {
    if (!value.is_number_unsigned())
        return std::nullopt;
    const auto number = value.get<std::uint64_t>();
    // The number is taken at 64 bits and compared before narrowing. With a 32-bit T, 4294967296 is
    // refused here, where a bare cast would turn it into 0.
    if (number > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(number);
}

std::optional<bool> read_bool(const Json& value) {
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<std::string> read_string(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

// One element that is not a string refuses the whole list; nothing is skipped or converted. An
// empty array gives an empty list.
std::optional<std::vector<std::string>> read_strings(const Json& value) {
    if (!value.is_array())
        return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        auto text = read_string(item);
        if (!text)
            return std::nullopt;
        out.push_back(std::move(*text));
    }
    return out;
}

std::optional<ReminderOccurrence> read_occurrence(const Json& value) {
    static constexpr std::array<std::string_view, 2> names{"reminderEntryId", "dueDate"};
    // Both members are required, so neither pointer is null once this succeeds. Identifier and
    // date are taken as any text here; validate_reminder_occurrences judges the date and whether
    // the identifier is listed.
    auto members = record_members<2>(value, names, {true, true});
    if (!members)
        return std::nullopt;
    auto id = read_string(*(*members)[0]);
    auto date = read_string(*(*members)[1]);
    if (!id || !date)
        return std::nullopt;
    return ReminderOccurrence{std::move(*id), std::move(*date)};
}

std::optional<std::vector<ReminderOccurrence>> read_occurrences(const Json& value) {
    if (!value.is_array())
        return std::nullopt;
    std::vector<ReminderOccurrence> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        auto occurrence = read_occurrence(item);
        if (!occurrence)
            return std::nullopt;
        out.push_back(std::move(*occurrence));
    }
    return out;
}

std::optional<Entry> read_entry(const Json& value) {
    static constexpr std::array<std::string_view, 9> names{"id",
                                                           "taskIds",
                                                           "reminderEntryIds",
                                                           "reminderOccurrences",
                                                           "count",
                                                           "createdAt",
                                                           "read",
                                                           "status",
                                                           "test"};
    // The flags line up with names by position, and the m[...] indexes below follow the same
    // order. Only 2 and 3, the two reminder lists, may be absent, so moving a name means changing
    // all three places.
    auto members =
        record_members<9>(value, names, {true, true, false, false, true, true, true, true, true});
    if (!members)
        return std::nullopt;
    const auto& m = *members;
    Entry entry;
    auto id = read_string(*m[0]);
    auto task_ids = read_strings(*m[1]);
    auto count = read_unsigned<std::uint32_t>(*m[4]);
    auto created_at = read_unsigned<std::uint64_t>(*m[5]);
    auto read = read_bool(*m[6]);
    auto status = read_string(*m[7]);
    auto test = read_bool(*m[8]);
    if (!id || !task_ids || !count || !created_at || !read || !status || !test) {
        return std::nullopt;
    }
    // An absent list leaves the entry's empty default. A member that is present must be a proper
    // array, so an explicit null is refused rather than read as absent.
    if (m[2]) {
        auto ids = read_strings(*m[2]);
        if (!ids)
            return std::nullopt;
        entry.reminder_entry_ids = std::move(*ids);
    }
    if (m[3]) {
        auto occurrences = read_occurrences(*m[3]);
        if (!occurrences)
            return std::nullopt;
        entry.reminder_occurrences = std::move(*occurrences);
    }
    entry.id = std::move(*id);
    entry.task_ids = std::move(*task_ids);
    entry.count = *count;
    entry.created_at = *created_at;
    entry.read = *read;
    entry.status = std::move(*status);
    entry.test = *test;
    return entry;
}

// Strings go through the JSON writer for escaping; it throws on text that is not UTF-8.
void put_string(std::string& out, const std::string& text) {
    // The arguments ask for no indentation and leave non-ASCII characters unescaped. The strict
    // handler's exception is caught in write_inbox_text.
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::strict);
}

void put_strings(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ',';
        put_string(out, texts[i]);
    }
    out += ']';
}

// Appends the members under the names read_entry looks up. A member added here but not to that
// table would make the written text unreadable, since record_members refuses unknown names.
void put_entry(std::string& out, const Entry& entry) {
    out += "{\"id\":";
    put_string(out, entry.id);
    out += ",\"taskIds\":";
    put_strings(out, entry.task_ids);
    out += ",\"reminderEntryIds\":";
    put_strings(out, entry.reminder_entry_ids);
    out += ",\"reminderOccurrences\":[";
    for (std::size_t i = 0; i < entry.reminder_occurrences.size(); ++i) {
        if (i)
            out += ',';
        out += "{\"reminderEntryId\":";
        put_string(out, entry.reminder_occurrences[i].reminder_entry_id);
        out += ",\"dueDate\":";
        put_string(out, entry.reminder_occurrences[i].due_date);
        out += '}';
    }
    out += "],\"count\":";
    out += std::to_string(entry.count);
    out += ",\"createdAt\":";
    out += std::to_string(entry.created_at);
    out += ",\"read\":";
    out += entry.read ? "true" : "false";
    out += ",\"status\":";
    put_string(out, entry.status);
    out += ",\"test\":";
    out += entry.test ? "true" : "false";
    out += '}';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Expects digits only, which is_due_date checks first. Its longest input is the four-digit year,
// far from overflowing an int: "2024" goes 2, 20, 202, 2024.
int digits_value(std::string_view text) {
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

}  // namespace

// All or nothing: one malformed entry refuses the whole inbox. The version is read but not
// compared with inbox_version, so that decision rests with the caller.
std::optional<Inbox> read_inbox_text(std::string_view text) {
    auto value = parse_strict(text, nullptr);
    if (!value)
        return std::nullopt;
    static constexpr std::array<std::string_view, 2> names{"version", "entries"};
    auto members = record_members<2>(*value, names, {true, true});
    if (!members)
        return std::nullopt;
    auto version = read_unsigned<std::uint32_t>(*(*members)[0]);
    // Refers into value, which therefore has to stay alive until the loop below has copied every
    // entry out.
    const Json& entries = *(*members)[1];
    if (!version || !entries.is_array())
        return std::nullopt;
    Inbox inbox;
    inbox.version = *version;
    inbox.entries.reserve(entries.size());
    for (const auto& item : entries) {
        auto entry = read_entry(item);
        if (!entry)
            return std::nullopt;
        inbox.entries.push_back(std::move(*entry));
    }
    return inbox;
}

std::optional<std::string> write_inbox_text(const Inbox& inbox) {
    std::string out = "{\"version\":" + std::to_string(inbox.version) + ",\"entries\":[";
    // A string that is not UTF-8 throws part way through an entry; the half-built text is then
    // dropped, so a caller never receives a truncated document. An inbox without entries gives
    // {"version":2,"entries":[]} at the default version.
    try {
        for (std::size_t i = 0; i < inbox.entries.size(); ++i) {
            if (i)
                out += ',';
            put_entry(out, inbox.entries[i]);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    out += "]}";
    return out;
}

// Writes the reason only on refusal: the parser's message or the repeated-member text from
// parse_strict, or one of the two form messages below. On success it is left as it was.
std::optional<std::vector<ReminderOccurrence>> read_occurrence_list(std::string_view json_text,
                                                                    std::string* reason) {
    auto value = parse_strict(json_text, reason);
    if (!value)
        return std::nullopt;
    if (!value->is_array()) {
        if (reason)
            *reason = "expected an array of reminder occurrences";
        return std::nullopt;
    }
    auto occurrences = read_occurrences(*value);
    if (!occurrences && reason) {
        *reason =
            "expected each reminder occurrence as {reminderEntryId, dueDate} of two strings or "
            "as an array of two strings";
    }
    return occurrences;
}

bool is_due_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    // Each position that is not a hyphen must be an ASCII digit before digits_value may do
    // arithmetic on it.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_digit(text[i]))
            return false;
    }
    const int year = digits_value(text.substr(0, 4));
    const int month = digits_value(text.substr(5, 2));
    const int day = digits_value(text.substr(8, 2));
    if (month < 1 || month > 12)
        return false;
    if (year == 0)
        return false;
    int last_day = 31;
    if (month == 4 || month == 6 || month == 9 || month == 11) {
        last_day = 30;
    } else if (month == 2) {
        // Century years are leap only when divisible by 400: 2024 and 2000 have a 29 February,
        // 1900 does not.
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        last_day = leap ? 29 : 28;
    }
    return day >= 1 && day <= last_day;
}

bool validate_reminder_occurrences(const std::vector<std::string>& reminder_entry_ids,
                                   const std::vector<ReminderOccurrence>& reminder_occurrences) {
    // Each occurrence needs a listed identifier of its own, so a longer list cannot pass and is
    // refused before the searches below.
    if (reminder_occurrences.size() > reminder_entry_ids.size())
        return false;
    // Holds views of the occurrences' own strings, which stay valid because the vector is not
    // changed during the loop.
    std::unordered_set<std::string_view> seen;
    for (const auto& occurrence : reminder_occurrences) {
        if (!is_due_date(occurrence.due_date))
            return false;
        bool listed = false;
        for (const auto& id : reminder_entry_ids) {
            if (id == occurrence.reminder_entry_id) {
                listed = true;
                break;
            }
        }
        if (!listed)
            return false;
        // The size check alone would let two occurrences share an identifier: with ids a and b,
        // two occurrences of a pass it and are refused here.
        if (!seen.insert(occurrence.reminder_entry_id).second)
            return false;
    }
    return true;
}

fw::Json entry_json(const Entry& entry) {
    // Starts as an explicit array so that an entry without occurrences yields [] and not null.
    Json occurrences = Json::array();
    for (const auto& occurrence : entry.reminder_occurrences) {
        occurrences.push_back(
            {{"reminderEntryId", occurrence.reminder_entry_id}, {"dueDate", occurrence.due_date}});
    }
    // Braced pairs whose first part is a string become the members of a JSON object. Unlike
    // write_inbox_text, this returns a JSON value and not text.
    return Json{{"id", entry.id},
                {"taskIds", entry.task_ids},
                {"reminderEntryIds", entry.reminder_entry_ids},
                {"reminderOccurrences", std::move(occurrences)},
                {"count", entry.count},
                {"createdAt", entry.created_at},
                {"read", entry.read},
                {"status", entry.status},
                {"test", entry.test}};
}

}  // namespace talvor::notifications
