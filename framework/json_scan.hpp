// Strict JSON validation in place. A scan checks a text once and keeps what its readers need
// afterwards (where the members lie, whether there is white space to drop), so that a
// multi-megabyte argument is never validated or parsed a second time on its way to the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::fw {

// A range of a text.
struct JsonSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A member of a scanned object: its name decoded, where its value lies in the scanned text and
// in the text's compact form.
struct JsonMemberSpan {
    std::string name;
    JsonSpan value;
    JsonSpan compact;
    // For a member of the outermost object: its value's own members, a range of
    // JsonScan::nested (empty unless the value is an object).
    std::size_t nested_begin = 0;
    std::size_t nested_end = 0;
};

class JsonView;

// What a scan noted about one text. Offsets count from the start of the scanned text, or of its
// compact form.
struct JsonScan {
    // The members of the outermost object (none when the value is no object).
    std::vector<JsonMemberSpan> members;
    // The members of those members' object values, one run per member.
    std::vector<JsonMemberSpan> nested;
    // The outermost value, without the white space around it.
    JsonSpan value;
    JsonSpan compact;
    // The scanned text without the white space outside its strings, written as the scan went;
    // none when there was no white space (the text is then its own compact form).
    std::unique_ptr<char[]> compacted;
    std::size_t compacted_size = 0;

    // The outermost value, and one member of the outermost object, of the text this scan noted.
    JsonView view(std::string_view scanned) const;
    JsonView view(std::string_view scanned, const JsonMemberSpan& member) const;

  private:
    std::string_view compact_form(std::string_view scanned) const;
};

// One JSON value that a scan has validated: its text as written and what the scan noted about
// it. It points into the scanned text and the scan's notes, and lives no longer than either.
class JsonView {
  public:
    JsonView(std::string_view scanned, std::string_view text, std::string_view compact,
             std::span<const JsonMemberSpan> members);

    std::string_view text() const { return text_; }
    bool is_object() const { return !text_.empty() && text_.front() == '{'; }
    // The text of the value of the last member called `name` (compared decoded, as every JSON
    // reader of the interface sees a repeated member); nullopt when there is none.
    std::optional<std::string_view> member(std::string_view name) const;
    // The same value written without white space outside its strings; strings, numbers and
    // member order stay exactly as written.
    std::string_view compact() const { return compact_; }
    bool is_compact() const { return compact_.size() == text_.size(); }

  private:
    std::string_view scanned_;
    std::string_view text_;
    std::string_view compact_;
    std::span<const JsonMemberSpan> members_;
};

// A text validated as exactly one JSON value (white space around it allowed), with the members
// of that value noted. The text must outlive the result and every view taken from it.
class ScannedJson {
  public:
    static std::expected<ScannedJson, std::string> scan(std::string_view text);

    JsonView view() const { return notes_.view(text_); }

  private:
    ScannedJson(std::string_view text, JsonScan notes) : text_(text), notes_(std::move(notes)) {}

    std::string_view text_;
    JsonScan notes_;
};

// Scans an arguments body: one JSON object, or nothing or null (read as an empty object). Its
// members are noted with, for those whose value is an object, that object's members. Fails with
// the JSON reader's reason ("expected `:` at line 1 column 7").
std::expected<JsonScan, std::string> scan_arguments(std::string_view body);

// Decodes the text of one valid JSON string, quotes included.
std::string decode_json_string(std::string_view text);

// The value of one valid JSON value's text when it is an integer written without fraction or
// exponent that fits in 64 signed bits (1.0 and 1e1 are no integers here); nullopt otherwise.
std::optional<std::int64_t> json_integer(std::string_view text);

}  // namespace talvor::fw
