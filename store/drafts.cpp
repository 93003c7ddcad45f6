// The bodies of draft_get and draft_change: key rules, value checks and the revision rule.
#include "store/drafts.hpp"

#include <limits>

namespace talvor::store {

namespace {

// Keeps one JSON record per account and draft key in the control table and guards changes with a
// revision number. A reader gets the stored text, and a writer passes back the revision it last
// saw; a mismatch is a conflict, apart from a new draft where no live one exists. Deleting does
// not remove the row but stores a null value under the next revision, so numbering continues if
// the draft returns. Both operations take the store's lock before looking at their arguments, so
// an unusable store is reported ahead of a bad key.
constexpr std::string_view control_prefix = "note-draft:";
constexpr std::string_view document_prefix = "document-";

constexpr std::size_t account_limit = 100;
constexpr std::size_t key_limit = 120;
constexpr std::size_t updated_at_limit = 40;
// Content and title limits count UTF-16 units; the account, key, time and whole-value limits count
// bytes.
constexpr std::size_t note_content_limit = 10'000;
constexpr std::size_t document_content_limit = 100'000;
constexpr std::size_t title_limit = 120;
constexpr std::size_t value_bytes_limit = 500'000;

constexpr std::int64_t revision_max = std::numeric_limits<std::int64_t>::max();

std::unexpected<std::string> fail(std::string_view code) {
    return std::unexpected(std::string(code));
}

// Letters, digits and "-" only: the part goes into a key whose other parts ":" separates.
bool valid_part(std::string_view part, std::size_t limit) {
    // An empty part would leave two separators side by side in the key.
    if (part.empty() || part.size() > limit)
        return false;
    // Plain range comparisons do not depend on the locale and also work for bytes that are
    // negative as char.
    for (const char c : part) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// The stored value's text is what the limit protects, so it is measured as it will be written.
std::string compact(const fw::Json& value) {
    // Invalid UTF-8 is replaced instead of making dump throw.
    return value.dump(-1, ' ', false, fw::Json::error_handler_t::replace);
}

// False when the member is missing or is not a string, so it also serves as the presence check.
bool text_within(const fw::Json& value, std::string_view member, std::size_t limit) {
    const auto found = value.find(member);
    return found != value.end() && found->is_string() &&
           utf16_length(found->get_ref<const std::string&>()) <= limit;
}

bool member_is(const fw::Json& value, std::string_view member, fw::Json::value_t type) {
    const auto found = value.find(member);
    return found != value.end() && found->type() == type;
}

bool valid_value(const fw::Json& value, std::string_view key) {
    // Covers the whole value, so members that are not checked below are tolerated but still use up
    // the allowance.
    if (compact(value).size() > value_bytes_limit)
        return false;
    if (!value.is_object())
        return false;
    // A key such as "document-7" allows 100'000 units of content, any other key 10'000.
    const std::size_t content_limit =
        key.starts_with(document_prefix) ? document_content_limit : note_content_limit;
    return text_within(value, "content", content_limit) &&
           text_within(value, "title", title_limit) &&
           member_is(value, "starred", fw::Json::value_t::boolean) &&
           member_is(value, "tagIds", fw::Json::value_t::array);
}

// A record that is not an object, or has no usable revision, counts as revision 0.
std::int64_t stored_revision(const fw::Json& record) {
    if (!record.is_object())
        return 0;
    const auto found = record.find("revision");
    if (found == record.end())
        return 0;
    // Must come before the signed test, which also accepts unsigned numbers: 2^63 read as signed
    // would turn negative. Here it exceeds the maximum and counts as 0.
    if (found->is_number_unsigned()) {
        const auto revision = found->get<std::uint64_t>();
        return revision <= static_cast<std::uint64_t>(revision_max)
                   ? static_cast<std::int64_t>(revision)
                   : 0;
    }
    // Negative numbers are returned as they are, and draft_change never treats them as a match. A
    // fraction such as 3.0 falls through to 0.
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    return 0;
}

// A deleted draft still has a record, but with a null value, so it is not live.
bool holds_live_value(const fw::Json& record) {
    if (!record.is_object())
        return false;
    const auto found = record.find("value");
    return found != record.end() && !found->is_null();
}

}  // namespace

// Account "a1" and key "document-7" give "note-draft:a1:document-7". Neither part can contain ":",
// so two different pairs cannot produce the same key.
std::expected<std::string, std::string> draft_control_key(std::string_view account,
                                                          std::string_view key) {
    if (!valid_part(account, account_limit) || !valid_part(key, key_limit))
        return fail(validation_failed);
    std::string control_key(control_prefix);
    control_key.append(account).append(":").append(key);
    return control_key;
}

// Counts from lead bytes without validating the text. A one-byte letter, a two-byte accented
// letter and a four-byte emoji give 1 + 1 + 2 = 4 units from 7 bytes.
std::size_t utf16_length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        // Where char is signed, a lead byte would be negative and fail the comparison with 0xF0.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80)
            continue;  // continuation bytes add nothing
        // A four-byte sequence lies outside the Basic Multilingual Plane: a surrogate pair.
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

StoreAnswer draft_get(Database& db, std::string_view account, std::string_view key) {
    auto held = db.lock();
    if (!held)
        return fail(storage_unavailable);
    const auto control_key = draft_control_key(account, key);
    if (!control_key)
        return std::unexpected(control_key.error());

    auto body = sql::read_text(**held, "SELECT body FROM control WHERE key=?", *control_key);
    if (!body)
        return std::unexpected(storage_error(body.error()));
    // No row is an ordinary answer, the same one a deleted draft gets below.
    if (!*body)
        return JsonText::null();
    const fw::Json record = fw::Json::parse(**body, nullptr, false);
    // A damaged body is an error when reading, although draft_change may write over it.
    if (record.is_discarded())
        return fail(storage_unavailable);
    if (!holds_live_value(record))
        return JsonText::null();
    return JsonText{std::move(**body)};
}

StoreAnswer draft_change(Database& db, std::string_view account, std::string_view key,
                         std::uint64_t expected, const std::optional<fw::Json>& value,
                         std::optional<std::int64_t> base_revision, std::string_view updated_at) {
    auto held = db.lock();
    if (!held)
        return fail(storage_unavailable);
    const sql::Connection& connection = **held;

    const auto control_key = draft_control_key(account, key);
    if (!control_key)
        return std::unexpected(control_key.error());
    // Beyond the signed maximum no stored revision could ever equal it.
    if (expected > static_cast<std::uint64_t>(revision_max) ||
        updated_at.size() > updated_at_limit) {
        return fail(validation_failed);
    }
    // A missing value and a JSON null both mean deletion, and neither goes through the value
    // checks.
    const bool deleting = !value || value->is_null();
    if (!deleting && !valid_value(*value, key))
        return fail(validation_failed);

    // The read and the write share one transaction, so the revision compared is the one being
    // replaced. Early returns below leave it uncommitted.
    auto transaction = sql::Transaction::begin(connection);
    if (!transaction)
        return std::unexpected(storage_error(transaction.error()));

    auto body = sql::read_text(connection, "SELECT body FROM control WHERE key=?", *control_key);
    if (!body)
        return std::unexpected(storage_error(body.error()));
    // A body that does not parse counts as no record, so a damaged draft can be written over.
    const fw::Json stored =
        *body ? fw::Json::parse(**body, nullptr, false) : fw::Json(fw::Json::value_t::discarded);
    const std::int64_t revision = stored_revision(stored);

    // The sign is tested before the cast, since -1 would otherwise become a huge unsigned number.
    const bool matches = revision >= 0 && static_cast<std::uint64_t>(revision) == expected;
    // After a deletion at revision 5, a writer that expects 0 may still store a new value, which
    // becomes revision 6. A deletion that expects 0 is refused there, but passes when there is no
    // record, because the revision then counts as 0 and matches.
    const bool new_over_none = expected == 0 && !holds_live_value(stored) && !deleting;
    if (!matches && !new_over_none)
        return fail(draft_conflict);
    // The next revision would not fit: the record cannot be advanced any further.
    if (revision == revision_max)
        return fail(storage_unavailable);

    fw::Json record = fw::Json::object();
    record["key"] = std::string(key);
    record["revision"] = revision + 1;
    record["baseRevision"] = base_revision ? fw::Json(*base_revision) : fw::Json(nullptr);
    record["updatedAt"] = std::string(updated_at);
    // Null is written instead of dropping the row, which would lose the revision.
    record["value"] = deleting ? fw::Json(nullptr) : *value;
    std::string text = compact(record);

    if (auto written = upsert_control(connection, *control_key, text); !written)
        return std::unexpected(storage_error(written.error()));
    if (auto committed = transaction->commit(); !committed)
        return std::unexpected(storage_error(committed.error()));
    // The caller receives exactly the text that was committed, including the new revision to send
    // with its next change.
    return JsonText{std::move(text)};
}

}  // namespace talvor::store
