// The inbox document's text form: what the strict reader accepts and refuses, the written form,
// and the reminder occurrence rules.
#include <gtest/gtest.h>

#include "notifications/inbox_record.hpp"
#include "notifications/tests/fixtures.hpp"

namespace talvor::notifications {
namespace {

using testing::uuid;

// Both consist of digits and hyphens alone, so neither has a letter-case variant; the test on
// letter case spells out its own identifiers.
const std::string id1 = uuid(1);
const std::string id2 = uuid(2);

// One entry in object form with the given replacement for one member's text (or without it).
std::string entry_text(const std::string& replace_member = "", const std::string& with = "") {
    // The values are raw JSON text, so strings carry their own quotes. That lets a case put in a
    // number, null or a malformed literal where another type belongs.
    std::vector<std::pair<std::string, std::string>> members{{"id", "\"" + id1 + "\""},
                                                             {"taskIds", "[\"" + id2 + "\"]"},
                                                             {"reminderEntryIds", "[]"},
                                                             {"reminderOccurrences", "[]"},
                                                             {"count", "1"},
                                                             {"createdAt", "1767225600000"},
                                                             {"read", "false"},
                                                             {"status", "\"submitted\""},
                                                             {"test", "false"}};
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : members) {
        std::string text = value;
        if (name == replace_member) {
            // An empty replacement drops the member altogether. The default name "" matches no
            // member and leaves the entry complete.
            if (with.empty())
                continue;
            text = with;
        }
        // The comma depends on what has been written so far, not on the position in the list, so
        // dropping the first member would not leave a stray comma.
        if (!first)
            out += ",";
        first = false;
        out += "\"" + name + "\":" + text;
    }
    return out + "}";
}

// The version is passed as text so that cases can write 2.0, 2e0 or a quoted "2".
std::string inbox_text(const std::string& entry, const std::string& version = "2") {
    return "{\"version\":" + version + ",\"entries\":[" + entry + "]}";
}

struct ReaderCase {
    const char* name;
    std::string text;
    bool accepted;
};

// Form alone is judged here. Version 3 passes the reader and is turned away later by load_inbox
// with its own code.
TEST(InboxReader, AcceptsOnlyTheStrictForm) {
    const std::string entry = entry_text();
    // The nine values stand without names in the order of the object's members, and the occurrence
    // is a pair in place of an object.
    const std::string positional_entry = "[\"" + id1 + "\",[\"" + id2 + "\"],[\"" + id2 +
                                         "\"],[[\"" + id2 +
                                         "\",\"2026-02-28\"]],3,0,true,\"failed\",true]";
    // Refused rows mostly differ from an accepted one in a single point. Limits are tested on both
    // sides: a count of 4294967295 passes and 4294967296 does not. Where a row cuts off the
    // entry's last character, it removes the closing brace to append one more member. A repeated
    // member is refused even if both values agree.
    const std::vector<ReaderCase> cases{
        {"object form", inbox_text(entry), true},
        {"members in any order", "{\"entries\":[],\"version\":2}", true},
        {"surrounding blanks", " \t\r\n" + inbox_text(entry) + "\n ", true},
        {"positional inbox", "[2,[" + entry + "]]", true},
        {"positional entry and occurrence", inbox_text(positional_entry), true},
        {"optional lists absent", inbox_text(entry_text("reminderEntryIds")), true},
        {"largest u32 count", inbox_text(entry_text("count", "4294967295")), true},
        {"largest u64 time", inbox_text(entry_text("createdAt", "18446744073709551615")), true},
        {"version 3 is still readable", inbox_text(entry, "3"), true},
        {"unknown inbox member", "{\"version\":2,\"entries\":[],\"x\":1}", false},
        {"unknown entry member", inbox_text(entry.substr(0, entry.size() - 1) + ",\"x\":1}"),
         false},
        {"repeated member", "{\"version\":2,\"version\":2,\"entries\":[]}", false},
        {"repeated member inside an entry",
         inbox_text(entry.substr(0, entry.size() - 1) + ",\"test\":false}"), false},
        {"fraction", inbox_text(entry, "2.0"), false},
        {"exponent", inbox_text(entry, "2e0"), false},
        {"minus", inbox_text(entry, "-2"), false},
        {"minus zero count", inbox_text(entry_text("count", "-0")), false},
        {"count beyond u32", inbox_text(entry_text("count", "4294967296")), false},
        {"time beyond u64", inbox_text(entry_text("createdAt", "18446744073709551616")), false},
        {"version as text", inbox_text(entry, "\"2\""), false},
        {"trailing text", inbox_text(entry) + " x", false},
        {"two values", inbox_text(entry) + inbox_text(entry), false},
        {"byte-order mark", "\xEF\xBB\xBF" + inbox_text(entry), false},
        {"missing required member", inbox_text(entry_text("test")), false},
        {"null optional list", inbox_text(entry_text("reminderEntryIds", "null")), false},
        {"read as number", inbox_text(entry_text("read", "0")), false},
        {"status as number", inbox_text(entry_text("status", "1")), false},
        {"task id not a string", inbox_text(entry_text("taskIds", "[1]")), false},
        {"positional entry with eight values",
         inbox_text("[\"" + id1 + "\",[],[],[],1,0,false,\"failed\"]"), false},
        {"occurrence with a third member",
         inbox_text(entry_text("reminderOccurrences",
                               "[{\"reminderEntryId\":\"a\",\"dueDate\":\"b\",\"x\":1}]")),
         false},
        {"entries not an array", "{\"version\":2,\"entries\":{}}", false},
        {"not JSON", "{version:2}", false},
        {"empty", "", false},
        {"invalid UTF-8 in a string", inbox_text(entry_text("status", "\"s\xFF\"")), false},
    };
    // Non-fatal checks let the remaining rows run after a mismatch, and the row's name and text
    // identify it.
    for (const auto& c : cases) {
        EXPECT_EQ(read_inbox_text(c.text).has_value(), c.accepted) << c.name << ": " << c.text;
    }
}

TEST(InboxReader, ReadsValuesAndDefaultsTheOptionalLists) {
    // Inbox, entry and occurrence are all positional here. The numeric values 1, 7 and 42 differ,
    // so swapped fields would show in the comparison.
    const std::string positional = "[1,[[\"" + id1 + "\",[\"" + id2 + "\"],[\"" + id2 + "\"],[[\"" +
                                   id2 + "\",\"2024-02-29\"]],7,42,true,\"failed\",true]]]";
    auto inbox = read_inbox_text(positional);
    ASSERT_TRUE(inbox);
    // The reader reports the version as written; raising 1 to 2 is left to load_inbox.
    EXPECT_EQ(inbox->version, 1u);
    ASSERT_EQ(inbox->entries.size(), 1u);
    EXPECT_EQ(inbox->entries[0],
              (Entry{id1, {id2}, {id2}, {{id2, "2024-02-29"}}, 7, 42, true, "failed", true}));

    // entry_text can leave out only one member, so the second list is cut from the finished text
    // together with its leading comma.
    std::string without_lists = entry_text("reminderEntryIds");
    without_lists = without_lists.replace(without_lists.find(",\"reminderOccurrences\":[]"),
                                          std::string(",\"reminderOccurrences\":[]").size(), "");
    auto bare = read_inbox_text(inbox_text(without_lists));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->entries[0].reminder_entry_ids.empty());
    EXPECT_TRUE(bare->entries[0].reminder_occurrences.empty());
}

// The writer produces named members even though the reader also takes positional ones. Two entries
// with opposite flags, one of them with an occurrence, cover both boolean values and both empty
// and filled lists.
TEST(InboxWriter, WritesCompactObjectsInDeclarationOrder) {
    Inbox inbox{2,
                {Entry{id1, {id2}, {}, {}, 1, 5, false, "uncertain", false},
                 Entry{id2, {}, {id1}, {{id1, "2026-01-31"}}, 2, 6, true, "submitted", true}}};
    const std::string expected =
        "{\"version\":2,\"entries\":[{\"id\":\"" + id1 + "\",\"taskIds\":[\"" + id2 +
        "\"],\"reminderEntryIds\":[],\"reminderOccurrences\":[],\"count\":1,\"createdAt\":5,"
        "\"read\":false,\"status\":\"uncertain\",\"test\":false},{\"id\":\"" +
        id2 + "\",\"taskIds\":[],\"reminderEntryIds\":[\"" + id1 +
        "\"],\"reminderOccurrences\":[{\"reminderEntryId\":\"" + id1 +
        "\",\"dueDate\":\"2026-01-31\"}],\"count\":2,\"createdAt\":6,\"read\":true,"
        "\"status\":\"submitted\",\"test\":true}]}";
    // Compared as exact text, so a change of member order or spacing fails here. The next check
    // reads the same text back and must arrive at an equal inbox.
    EXPECT_EQ(write_inbox_text(inbox), expected);
    EXPECT_EQ(read_inbox_text(expected), inbox);

    // The byte FF cannot occur in UTF-8. The writer answers with no text instead of replacing the
    // byte, so such an entry cannot reach the store in altered form.
    Inbox broken{2, {Entry{"\xFF", {}, {}, {}, 1, 0, false, "failed", false}}};
    EXPECT_FALSE(write_inbox_text(broken));
}

TEST(DueDates, RealCalendarDaysOnly) {
    // 2024 is a leap year because it divides by 4, and 2000 because it divides by 400. The years
    // 0001 and 9999 are the ends of the accepted range.
    for (const char* good :
         {"2024-02-29", "2000-02-29", "0001-01-01", "9999-12-31", "2023-04-30", "2023-01-31"}) {
        EXPECT_TRUE(is_due_date(good)) << good;
    }
    // 1900 and 2100 divide by 100 but not by 400, so they have no 29 February. Year 0000 is
    // refused, and so are missing leading zeros, other separators, a trailing blank and a
    // full-width digit.
    for (const char* bad : {"2023-02-29", "2100-02-29", "1900-02-29", "0000-01-01", "2024-13-01",
                            "2024-00-10", "2024-04-31", "2024-02-00", "2024-4-01", "2024-04-1",
                            "2024/04/01", "2024-04-01 ", "２024-04-01", "abcd-ef-gh", ""}) {
        EXPECT_FALSE(is_due_date(bad)) << bad;
    }
}

TEST(ReminderOccurrences, RulesInOrder) {
    const std::vector<std::string> ids{id1, id2};
    // Listed reminder entries need no occurrence, so an empty list passes.
    EXPECT_TRUE(validate_reminder_occurrences(ids, {}));
    EXPECT_TRUE(validate_reminder_occurrences(ids, {{id1, "2024-02-29"}, {id2, "2024-03-01"}}));
    // The same reminder entry twice is refused even on different days.
    EXPECT_FALSE(validate_reminder_occurrences(ids, {{id1, "2024-02-29"}, {id1, "2024-03-01"}}));
    // Not among the entry's reminder entries, letter case included.
    EXPECT_FALSE(validate_reminder_occurrences(ids, {{uuid(3), "2024-02-29"}}));
    // The two identifiers differ only in the final a and A. Identifiers are compared as text, not
    // by the value they encode.
    EXPECT_FALSE(
        validate_reminder_occurrences({"00000000-0000-7000-8000-00000000000a"},
                                      {{"00000000-0000-7000-8000-00000000000A", "2024-02-29"}}));
    // More occurrences than ids is refused before any date is looked at.
    EXPECT_FALSE(validate_reminder_occurrences({id1}, {{id1, "2024-02-29"}, {id1, "2024-02-29"}}));
    EXPECT_FALSE(validate_reminder_occurrences(
        ids, {{id1, "2024-02-29"}, {id2, "2024-02-29"}, {id2, "2024-02-29"}}));
    // The ids and the number of occurrences are in order here; only the day is wrong, as 2023 has
    // no 29 February.
    EXPECT_FALSE(validate_reminder_occurrences(ids, {{id1, "2023-02-29"}}));
}

TEST(OccurrenceArgument, ObjectOrPairFormsOnly) {
    std::string reason;
    // Both forms may be mixed in one list, and an object's members may come in any order. The date
    // "x" passes because this function checks form only; validate_reminder_occurrences is what
    // judges dates.
    auto both = read_occurrence_list("[{\"dueDate\":\"2024-02-29\",\"reminderEntryId\":\"" + id1 +
                                         "\"},[\"" + id2 + "\",\"x\"]]",
                                     &reason);
    ASSERT_TRUE(both) << reason;
    EXPECT_EQ(*both, (std::vector<ReminderOccurrence>{{id1, "2024-02-29"}, {id2, "x"}}));

    // Covers a value that is not a list, a missing, additional or repeated member, a date that is
    // not text, pairs of the wrong length and a null element.
    for (const std::string& refused :
         {std::string("{}"), std::string("\"x\""), std::string("[{\"reminderEntryId\":\"a\"}]"),
          std::string("[{\"reminderEntryId\":\"a\",\"dueDate\":\"b\",\"extra\":\"c\"}]"),
          std::string("[{\"reminderEntryId\":\"a\",\"dueDate\":1}]"),
          std::string("[[\"a\",\"b\",\"c\"]]"), std::string("[[\"a\"]]"), std::string("[null]"),
          std::string(
              "[{\"reminderEntryId\":\"a\",\"reminderEntryId\":\"a\",\"dueDate\":\"b\"}]")}) {
        // Cleared for each case, since text left over from an earlier refusal would otherwise
        // satisfy the check that this one gave a reason.
        reason.clear();
        EXPECT_FALSE(read_occurrence_list(refused, &reason)) << refused;
        EXPECT_FALSE(reason.empty()) << refused;
    }
}

}  // namespace
}  // namespace talvor::notifications
