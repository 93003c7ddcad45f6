// Argument decoders over an invocation's lazily indexed body; the reasons follow the wording
// of a typed JSON reader ("invalid type: string \"1\", expected u64").
#include "framework/args.hpp"

#include <limits>

namespace talvor::fw {
namespace {

// How a JSON value is named in a reason.
std::string describe(const Json& v) {
    // The reason carries the value itself for scalars, but only the kind for arrays and objects,
    // so a large argument does not end up in the error text.
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + v.dump() + "`";
        case Json::value_t::number_float:
            return "floating point `" + v.dump() + "`";
        case Json::value_t::string:
            // dump() adds the quotes and escapes, so the text 1 reads as string "1" and stays
            // distinct from integer `1`.
            return "string " + v.dump();
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// For a value of the wrong JSON kind; a value of the right kind but outside the range goes through
// invalid_value instead.
std::string invalid_type(const Json& v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

// For example, -1 given to arg_u32 reads "invalid value: integer `-1`, expected u32".
std::string invalid_value(const Json& v, std::string_view expected) {
    return "invalid value: " + describe(v) + ", expected " + std::string(expected);
}

// The member's raw text, nullopt when absent, or the bridge's answer.
Arg<std::optional<std::string_view>> member(const Invocation& inv, std::string_view key) {
    // A bytes body has no members to look up, so this check comes before the lookup and has its
    // own answer.
    if (inv.is_bytes())
        return std::unexpected(bridge_text::bytes_payload(inv.command(), key));
    // Two layers come back: the outer error means the member could not be read, the inner nullopt
    // means the key is absent. Only the first is an error here; callers decide about absence.
    auto raw = inv.raw_member(key);
    if (!raw)
        return std::unexpected(bridge_text::invalid_args(inv.command(), key, raw.error()));
    return *raw;
}

// The member parsed; nullopt when absent. `required` turns absence into the missing-key answer.
Arg<std::optional<Json>> parsed(const Invocation& inv, std::string_view key, bool required) {
    auto raw = member(inv, key);
    if (!raw)
        return std::unexpected(raw.error());
    // Only a key that is not there counts as missing. A member written as null goes on and parses
    // to a null Json, which the converter or the caller then has to judge.
    if (!*raw) {
        if (required)
            return std::unexpected(bridge_text::missing_key(inv.command(), key));
        return std::optional<Json>{};
    }
    // The last argument turns exceptions off: a failed parse comes back as a discarded value,
    // which must be checked before use.
    Json value = Json::parse(**raw, nullptr, false);
    if (value.is_discarded())  // the scanner accepted it; only the reader's limits remain
        return std::unexpected(bridge_text::invalid_args(inv.command(), key, "unreadable value"));
    return std::optional<Json>(std::move(value));
}

// The converter returns only a bare reason such as "invalid type: ..."; the command and key are
// added here, so converters need to know neither.
template <class T, class Convert>
Arg<T> required(const Invocation& inv, std::string_view key, Convert convert) {
    auto value = parsed(inv, key, true);
    if (!value)
        return std::unexpected(value.error());
    // The double dereference relies on parsed() having been called with true: absence has already
    // returned as an error, so the inner optional is filled.
    std::expected<T, std::string> out = convert(**value);
    if (!out)
        return std::unexpected(bridge_text::invalid_args(inv.command(), key, out.error()));
    return out;
}

// Absent and null give `empty`.
template <class T, class Convert>
Arg<T> nullable(const Invocation& inv, std::string_view key, T empty, Convert convert) {
    auto value = parsed(inv, key, false);
    if (!value)
        return std::unexpected(value.error());
    // Both cases are settled before convert runs, so converters used here never see null. A value
    // of the wrong type is still an error and does not fall back to `empty`.
    if (!*value || (*value)->is_null())
        return empty;
    std::expected<T, std::string> out = convert(**value);
    if (!out)
        return std::unexpected(bridge_text::invalid_args(inv.command(), key, out.error()));
    return out;
}

std::expected<std::string, std::string> to_text(const Json& v) {
    if (!v.is_string())
        return std::unexpected(invalid_type(v, "a string"));
    return v.get<std::string>();
}

// `max` is inclusive, and `name` serves only for the wording of the reason.
std::expected<std::uint64_t, std::string> to_unsigned(const Json& v, std::uint64_t max,
                                                      std::string_view name) {
    // The parser stores an integer written without a minus sign as unsigned. This test has to come
    // first, because is_number_integer() is true for unsigned values too.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > max)
            return std::unexpected(invalid_value(v, name));
        return n;
    }
    if (v.is_number_integer())
        return std::unexpected(invalid_value(v, name));  // negative
    // Floats land here, even whole ones such as 1.0. So does an integer too large for 64 bits,
    // since the parser falls back to floating point for it.
    return std::unexpected(invalid_type(v, name));
}

// All or nothing: the first item that is not a string, null included, fails the whole argument. An
// empty array gives an empty vector.
std::expected<std::vector<std::string>, std::string> to_texts(const Json& v) {
    if (!v.is_array())
        return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& item : v) {
        if (!item.is_string())
            return std::unexpected(invalid_type(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace

Arg<std::string> arg_text(const Invocation& inv, std::string_view key) {
    return required<std::string>(inv, key, to_text);
}

Arg<bool> arg_bool(const Invocation& inv, std::string_view key) {
    // No coercion: 0, 1 and "true" are all refused as the wrong type.
    return required<bool>(inv, key, [](const Json& v) -> std::expected<bool, std::string> {
        if (!v.is_boolean())
            return std::unexpected(invalid_type(v, "a boolean"));
        return v.get<bool>();
    });
}

Arg<std::uint32_t> arg_u32(const Invocation& inv, std::string_view key) {
    return required<std::uint32_t>(
        inv, key, [](const Json& v) -> std::expected<std::uint32_t, std::string> {
            auto n = to_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
            if (!n)
                return std::unexpected(n.error());
            // The limit passed above makes this cast lossless: 4294967295 passes, 4294967296 was
            // already refused as an invalid value.
            return static_cast<std::uint32_t>(*n);
        });
}

Arg<std::uint64_t> arg_u64(const Invocation& inv, std::string_view key) {
    return required<std::uint64_t>(inv, key, [](const Json& v) {
        return to_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
    });
}

Arg<std::optional<std::int64_t>> arg_i64_or_null(const Invocation& inv, std::string_view key) {
    return nullable<std::optional<std::int64_t>>(
        inv, key, std::nullopt,
        [](const Json& v) -> std::expected<std::optional<std::int64_t>, std::string> {
            if (v.is_number_unsigned()) {
                auto n = v.get<std::uint64_t>();
                // Non-negative numbers arrive as unsigned, so the upper bound is checked before
                // the cast: 9223372036854775807 passes, 9223372036854775808 is refused rather than
                // wrapping to a negative number.
                if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return std::unexpected(invalid_value(v, "i64"));
                return static_cast<std::int64_t>(n);
            }
            if (v.is_number_integer())
                return v.get<std::int64_t>();
            return std::unexpected(invalid_type(v, "i64"));
        });
}

// A member that is present but null succeeds and yields a null Json; only absence is an error.
Arg<Json> arg_json(const Invocation& inv, std::string_view key) {
    auto value = parsed(inv, key, true);
    if (!value)
        return std::unexpected(value.error());
    return std::move(**value);
}

// Absent and null both give nullopt, so a caller that must tell them apart cannot use this one.
Arg<std::optional<Json>> arg_json_or_null(const Invocation& inv, std::string_view key) {
    auto value = parsed(inv, key, false);
    if (!value)
        return std::unexpected(value.error());
    if (!*value || (*value)->is_null())
        return std::optional<Json>{};
    return std::move(*value);
}

Arg<std::string_view> arg_raw_json(const Invocation& inv, std::string_view key) {
    auto view = arg_json_view(inv, key);
    if (!view)
        return std::unexpected(std::move(view.error()));
    return view->text();
}

// Builds no Json tree, so it does not go through parsed() and repeats the bytes and missing-key
// checks itself.
Arg<JsonView> arg_json_view(const Invocation& inv, std::string_view key) {
    if (inv.is_bytes())
        return std::unexpected(bridge_text::bytes_payload(inv.command(), key));
    auto view = inv.json_member(key);
    if (!view)
        return std::unexpected(bridge_text::invalid_args(inv.command(), key, view.error()));
    if (!*view)
        return std::unexpected(bridge_text::missing_key(inv.command(), key));
    return **view;
}

// An empty string stays an empty string; only absent and null become nullopt.
Arg<std::optional<std::string>> arg_text_or_null(const Invocation& inv, std::string_view key) {
    return nullable<std::optional<std::string>>(
        inv, key, std::nullopt,
        [](const Json& v) -> std::expected<std::optional<std::string>, std::string> {
            auto text = to_text(v);
            if (!text)
                return std::unexpected(text.error());
            return std::move(*text);
        });
}

Arg<std::vector<std::string>> arg_texts(const Invocation& inv, std::string_view key) {
    return required<std::vector<std::string>>(inv, key, to_texts);
}

// Absent, null and [] all come out as an empty vector.
Arg<std::vector<std::string>> arg_texts_or_null(const Invocation& inv, std::string_view key) {
    return nullable<std::vector<std::string>>(inv, key, {}, to_texts);
}

Arg<std::map<std::string, std::string>> arg_text_object(const Invocation& inv,
                                                        std::string_view key) {
    return required<std::map<std::string, std::string>>(
        inv, key,
        [](const Json& v) -> std::expected<std::map<std::string, std::string>, std::string> {
            if (!v.is_object())
                return std::unexpected(invalid_type(v, "a map"));
            std::map<std::string, std::string> out;
            for (const auto& [name, item] : v.items()) {
                // The reason describes the offending value but not its name within the object; the
                // key in the answer is that of the whole argument.
                if (!item.is_string())
                    return std::unexpected(invalid_type(item, "a string"));
                out[name] = item.get<std::string>();
            }
            return out;
        });
}

Arg<std::vector<ArgOccurrence>> arg_occurrences_or_null(const Invocation& inv,
                                                        std::string_view key) {
    return nullable<std::vector<ArgOccurrence>>(
        inv, key, {}, [](const Json& v) -> std::expected<std::vector<ArgOccurrence>, std::string> {
            if (!v.is_array())
                return std::unexpected(invalid_type(v, "a sequence"));
            std::vector<ArgOccurrence> out;
            out.reserve(v.size());
            for (const auto& item : v) {
                if (!item.is_object())
                    return std::unexpected(invalid_type(item, "struct ReminderOccurrence"));
                ArgOccurrence occurrence;
                // The fields are checked in this order, so an empty object reports reminderEntryId
                // as missing. A field that is present but null fails as an invalid type instead,
                // and other fields are ignored.
                for (auto [field, target] :
                     {std::pair{"reminderEntryId", &occurrence.reminder_entry_id},
                      std::pair{"dueDate", &occurrence.due_date}}) {
                    auto found = item.find(field);
                    if (found == item.end())
                        return std::unexpected(std::string("missing field `") + field + "`");
                    auto text = to_text(*found);
                    if (!text)
                        return std::unexpected(text.error());
                    *target = std::move(*text);
                }
                // The targets point into `occurrence`, so it is moved away only once both have
                // been filled.
                out.push_back(std::move(occurrence));
            }
            return out;
        });
}

}  // namespace talvor::fw
