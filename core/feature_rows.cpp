// Argument taking and answering for draft_get, draft_change, vault_get, vault_set,
// desktop_run_command and desktop_open_website.
#include "core/feature_rows.hpp"

#include "core/desktop_menu.hpp"
#include "core/drafts.hpp"
#include "core/storage.hpp"
#include "core/vault.hpp"
#include "framework/args.hpp"

namespace talvor::core {

void run_draft_get(fw::App& app, fw::Invocation& inv) {
    auto db = app.state<Database>();
    if (!taken(inv, db))
        return;
    auto account = fw::arg_text(inv, "account");
    if (!taken(inv, account))
        return;
    auto key = fw::arg_text(inv, "key");
    if (!taken(inv, key))
        return;
    answer(inv, draft_get(**db, *account, *key));
}

void run_draft_change(fw::App& app, fw::Invocation& inv) {
    auto db = app.state<Database>();
    if (!taken(inv, db))
        return;
    auto account = fw::arg_text(inv, "account");
    if (!taken(inv, account))
        return;
    auto key = fw::arg_text(inv, "key");
    if (!taken(inv, key))
        return;
    auto expected = fw::arg_u64(inv, "expected");
    if (!taken(inv, expected))
        return;
    auto value = fw::arg_json_or_null(inv, "value");
    if (!taken(inv, value))
        return;
    auto base_revision = fw::arg_i64_or_null(inv, "baseRevision");
    if (!taken(inv, base_revision))
        return;
    auto updated_at = fw::arg_text(inv, "updatedAt");
    if (!taken(inv, updated_at))
        return;
    answer(inv, draft_change(**db, *account, *key, *expected, *value, *base_revision, *updated_at));
}

void run_vault_get(fw::App& app, fw::Invocation& inv) {
    auto key = fw::arg_text(inv, "key");
    if (!taken(inv, key))
        return;
    inv.respond(vault_get(app, *key));
}

void run_vault_set(fw::App& app, fw::Invocation& inv) {
    auto key = fw::arg_text(inv, "key");
    if (!taken(inv, key))
        return;
    auto value = fw::arg_text_or_null(inv, "value");
    if (!taken(inv, value))
        return;
    inv.respond(vault_set(app, *key, *value));
}

void run_desktop_run_command(fw::App& app, fw::Invocation& inv) {
    auto command = fw::arg_text(inv, "command");
    if (!taken(inv, command))
        return;
    inv.respond(desktop_run_command(app, inv.window_label(), *command));
}

void run_desktop_open_website(fw::App& app, fw::Invocation& inv) {
    inv.respond(open_website(app));
}

}  // namespace talvor::core
