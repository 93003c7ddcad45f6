// Entry point of the Talvor desktop program: assembles the application, builds the generated
// context on a thread with an 8 MiB stack, builds the App on the GTK port and runs its loop.
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bridge/loopback.hpp"
#include "context/app_context.hpp"
#include "core/large_stack.hpp"
#include "core/startup.hpp"
#include "framework/gtk/end_signals.hpp"
#include "framework/gtk/gtk_port.hpp"
#include "notifications/commands.hpp"
#include "updates/commands.hpp"

using namespace talvor;

namespace {

// How a panicking start-up ends, so that a supervisor can tell it from a normal exit.
constexpr int panic_status = 101;

int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return panic_status;
}

// The end signals are held before any thread exists, so that every thread, and the engine's
// processes, inherit the block. main comes too late for that: the script engine's library starts
// a thread of its own as it loads, and a signal that thread took would end the program on the
// spot, a start waiting for an ending instance among them. The executable's pre-initialisers run
// before any library's.
[[gnu::used, gnu::section(".preinit_array")]] void (*const hold_end_signals_first)() =
    fw::gtk::hold_end_signals;

}  // namespace

int main(int argc, char** argv) {
    // Workspace documents travel whole, several megabytes per command. By default glibc serves
    // such buffers from fresh mappings and hands freed memory back to the system after each
    // command, so every write faults the same pages in again (on a pool thread too, where the
    // store's commands run); keep them in the heap and let it grow in large steps instead.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    // Each pool thread would otherwise get an arena of its own, and each would keep a document's
    // worth of pages (hundreds of megabytes in all for a large workspace); two arenas keep the
    // reuse above for the commands, which run one after another anyway.
    mallopt(M_ARENA_MAX, 2);

    std::vector<std::string> args(argv, argv + argc);
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();

    // The sign-in listener's, the notifications' and self-update's managed states exist before
    // any command is served; the toast activator and the update cycle run from start-up.
    core::StartupHooks hooks;
    hooks.manage_update_state = [](fw::Builder& b) { b.manage<updates::UpdateState>(); };
    hooks.manage_auth_callback = [](fw::Builder& b) { b.manage<bridge::AuthCallback>(); };
    hooks.manage_activation_state = [](fw::Builder& b) {
        b.manage<notifications::ActivationState>();
    };
    hooks.start_toast_activator = [](const fw::App& app) {
        return notifications::start_toast_activator(app, core::show_main_window);
    };
    hooks.stop_toast_activator = [](const fw::App& app) {
        notifications::stop_toast_activator(app);
    };
    hooks.spawn_update_cycle = [](const fw::App& app) {
        updates::spawn_update_cycle(updates::make_update_app(app, core::update_exit_steps(app)));
    };
    fw::Builder builder = core::assemble_builder(std::move(hooks));

    auto context =
        core::run_with_stack<fw::Context>(core::context_stack_size, context::build_app_context);
    if (!context) {
        if (context.error().kind == core::ThreadFailure::Kind::not_started) {
            return fail(context.error().message);
        }
        return fail("Talvor: building the application context failed: " + context.error().message);
    }

    auto port = fw::gtk::make_gtk_port(*context, argc, argv);
    builder.args(std::move(args), std::move(cwd));
    auto app = builder.build(std::move(*context), port);
    if (!app) {
        // A second start has handed its command line to the running instance.
        if (app.error().kind == fw::BuildFailure::Kind::handed_over)
            return 0;
        return fail("Unable to start Talvor: " + app.error().message);
    }
    // The start-up hook's failure is reported by run ("Failed to setup app: …").
    return app->run(core::on_run_event);
}
