// Self-update as the core sees it: the managed UpdateState, the application seam (UpdateApp),
// the five command bodies for the dispatcher and the start-up update cycle.
//
// Threads: every body below blocks until its work is done (network, reading and verifying a
// package of up to 300 MiB, the database backup) and must run on a task of the runtime, never
// on the event-loop thread, so the window stays responsive. That holds for desktop_update_status,
// desktop_update_automatic and desktop_update_install too: their first call may take back a
// staged package, and the install verifies it and backs up the store. Their answers and the
// order of their steps are unchanged by where they run.
#pragma once

#include <functional>

#include "framework/app.hpp"
#include "framework/json.hpp"
#include "store/local_store.hpp"
#include "updates/update_app.hpp"
#include "updates/update_state.hpp"

namespace talvor::updates {

// The seam over the application: UpdateState, Database (looked up when first needed, since the
// start-up hook manages it), configuration, folders, events and the runtime from `app`; the
// release host from the build setting; `exit_steps` are the core's steps around an installer's
// start (save the window layout before it; stop the toast activator and run
// app.cleanup_before_exit() once it has started). Register UpdateState with
// `builder.manage<UpdateState>()` before the App is built.
UpdateApp make_update_app(const fw::App& app, UpdateExitSteps exit_steps);

// Database's lock as the update service takes it (poisoned stays poisoned).
LockDatabase lock_for(store::Database& db);

// Each answers the UpdateStatus as JSON, or a bare error code.
fw::OrderedCommandResult desktop_update_status(const UpdateApp& app);
fw::OrderedCommandResult desktop_update_automatic(const UpdateApp& app, bool enabled);
fw::OrderedCommandResult desktop_update_install(const UpdateApp& app);
fw::OrderedCommandResult desktop_update_check(const UpdateApp& app);
fw::OrderedCommandResult desktop_update_download(const UpdateApp& app);

// Start-up's last step: one check (with its automatic download) on the runtime through
// app.spawn; returns at once and drops the outcome.
void spawn_update_cycle(const UpdateApp& app);

}  // namespace talvor::updates
