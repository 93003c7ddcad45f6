// The command-table runs of note drafts, the credential vault and the desktop menu: each names
// the arguments it takes, and the framework takes them in that order before the body runs.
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
