// The command-table bodies of note drafts, the credential vault and the desktop menu: each
// takes its arguments in the table's order, runs its body and answers.
#pragma once

#include <span>

#include "core/dispatcher.hpp"

namespace talvor::core {

void run_draft_get(fw::App& app, fw::Invocation& inv);
void run_draft_change(fw::App& app, fw::Invocation& inv);
void run_vault_get(fw::App& app, fw::Invocation& inv);
void run_vault_set(fw::App& app, fw::Invocation& inv);
// Runs as a task: an editing keystroke waits for the event-loop thread.
void run_desktop_run_command(fw::App& app, fw::Invocation& inv);
void run_desktop_open_website(fw::App& app, fw::Invocation& inv);

}  // namespace talvor::core
