// The bodies behind draft_get, draft_change, vault_get, vault_set, desktop_run_command and
// desktop_open_website, and what each takes.
#include "core/feature_rows.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "core/desktop_menu.hpp"
#include "framework/command_table.hpp"
#include "store/drafts.hpp"
#include "store/local_store.hpp"
#include "store/vault.hpp"

namespace talvor::core {

using store::Database;
using store::draft_change;
using store::draft_get;
using store::StoreAnswer;
using store::vault_get;
using store::vault_set;
namespace {

namespace arg = fw::arg;
using db = arg::state<Database>;

// `account` and `key` are both strings, so swapping them here or in the list of run_draft_get
// would still compile and ask for the wrong draft.
StoreAnswer draft_get_body(fw::App&, Database& db, std::string account, std::string key) {
    return draft_get(db, account, key);
}

// `value` and `base_revision` go on as optionals, with no default put in their place, so
// draft_change itself decides what an empty one means.
StoreAnswer draft_change_body(fw::App&, Database& db, std::string account, std::string key,
                              std::uint64_t expected, std::optional<fw::Json> value,
                              std::optional<std::int64_t> base_revision, std::string updated_at) {
    return draft_change(db, account, key, expected, value, base_revision, updated_at);
}

fw::CommandResult vault_get_body(fw::App& app, std::string key) {
    return vault_get(app, key);
}

// An empty optional and an empty string stay two different inputs up to vault_set; merging them
// here would lose that difference.
fw::CommandResult vault_set_body(fw::App& app, std::string key, std::optional<std::string> value) {
    return vault_set(app, key, value);
}

// `window_label` comes from arg::caller_window, not from a named argument as `command` does.
fw::CommandResult desktop_run_command_body(fw::App& app, std::string window_label,
                                           std::string command) {
    return desktop_run_command(app, window_label, command);
}

fw::CommandResult desktop_open_website_body(fw::App& app) {
    return open_website(app);
}

}  // namespace

void run_draft_get(fw::App& app, fw::Invocation& inv) {
    fw::taking<draft_get_body, db, arg::text<"account">, arg::text<"key">>(app, inv);
}

// After the app, the list fills the body's parameters by position: `db` gives the Database,
// "expected" the unsigned count, "baseRevision" the optional signed `base_revision`. A parameter
// added to the body needs its entry at the same place here.
void run_draft_change(fw::App& app, fw::Invocation& inv) {
    fw::taking<draft_change_body, db, arg::text<"account">, arg::text<"key">, arg::u64<"expected">,
               arg::json_or_null<"value">, arg::i64_or_null<"baseRevision">,
               arg::text<"updatedAt">>(app, inv);
}

void run_vault_get(fw::App& app, fw::Invocation& inv) {
    fw::taking<vault_get_body, arg::text<"key">>(app, inv);
}

void run_vault_set(fw::App& app, fw::Invocation& inv) {
    fw::taking<vault_set_body, arg::text<"key">, arg::text_or_null<"value">>(app, inv);
}

void run_desktop_run_command(fw::App& app, fw::Invocation& inv) {
    fw::taking<desktop_run_command_body, arg::caller_window, arg::text<"command">>(app, inv);
}

// The list holds the body alone, so the caller has no say in what open_website opens.
void run_desktop_open_website(fw::App& app, fw::Invocation& inv) {
    fw::taking<desktop_open_website_body>(app, inv);
}

}  // namespace talvor::core
