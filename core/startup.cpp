// Assembling the application, the start-up hook and the handlers of window, tray, run and
// second-instance events.
#include "core/startup.hpp"

#include <algorithm>
#include <memory>

#include "core/dispatcher.hpp"
#include "core/window_away.hpp"
#include "core/window_layout.hpp"
#include "store/local_store.hpp"

namespace talvor::core {

namespace {

bool holds_autostart(const std::vector<std::string>& args) {
    return std::ranges::find(args, autostart_argument) != args.end();
}

}  // namespace

fw::Builder assemble_builder(StartupHooks hooks) {
    fw::Builder builder;
    // The hooks travel with the App so that the start-up hook and the exit paths find them.
    auto shared = std::make_shared<StartupHooks>(std::move(hooks));
    builder.manage_shared(shared);
    if (shared->manage_update_state)
        shared->manage_update_state(builder);
    // The updater itself is built by the self-update service from the context's settings when
    // it first needs one; there is nothing to register for it here.
    if (shared->manage_auth_callback)
        shared->manage_auth_callback(builder);
    if (shared->manage_activation_state)
        shared->manage_activation_state(builder);
    builder.manage<CloseNotice>();

    builder.plugin(fw::SingleInstancePlugin{on_second_instance})
        .plugin(fw::DeepLinkPlugin{})
        .plugin(fw::OpenerPlugin{.open_links_on_click = true})
        .plugin(fw::NotificationPlugin{})
        .plugin(fw::AutostartPlugin{{std::string(autostart_argument)}});
    // Sign-in, API and update requests block a worker for up to minutes each; enough workers
    // keep a few slow requests from holding up the editing commands behind them.
    builder.worker_threads(16);
    builder.invoke_handler(dispatch_command).setup(setup_app).on_window_event(on_window_event);
    builder.page_stopped_message(page_stopped_message());
    return builder;
}

fw::PageStoppedMessage page_stopped_message() {
    return {"Talvor keeps stopping",
            "What this window shows stopped three times within a minute, so Talvor is not loading "
            "it again by itself. Your saved work, and the drafts of what you were typing (notes, "
            "documents, tasks, reminders and chat messages), are kept on this PC. Reload to try "
            "again, or quit and start Talvor later.",
            "Reload", "Quit Talvor"};
}

std::string store_failure_message(std::string_view error, const std::filesystem::path& folder) {
    const std::string where = folder.empty() ? std::string("its data folder") : folder.string();
    if (error == store::schema_unsupported) {
        return "Your workspace in " + where +
               " was saved by a newer version of Talvor, which this version cannot read. "
               "Install the latest version of Talvor to open it; the file has been left as it "
               "is.";
    }
    if (error == store::storage_unavailable) {
        return "Talvor could not open its local database in " + where +
               ". The file may be damaged, or the disk may be full or unavailable. Talvor has "
               "not changed or deleted it. Free some space, or restore the file from a backup, "
               "then start Talvor again.";
    }
    return "Talvor could not use its data folder " + where + " (" + std::string(error) +
           "). Check that the folder can be created and written to, then start Talvor again.";
}

std::expected<void, std::string> setup_app(fw::App& app) {
    // Without its store the program would start from an empty workspace and could overwrite
    // the one on disk later, so it stops; a person started it, so a person is told why.
    auto fail = [&app](std::string error, const std::filesystem::path& folder) {
        app.show_startup_failure("Talvor cannot open your workspace",
                                 store_failure_message(error, folder));
        return std::unexpected(std::move(error));
    };
    auto folder = app.app_data_dir();
    if (!folder)
        return fail(folder.error(), {});
    auto connection = store::open_local_store(*folder);
    if (!connection)
        return fail(connection.error(), *folder);
    app.manage<store::Database>(std::move(*connection));

    if (auto restored = restore_window_layout(app); !restored)
        return restored;

    // Without the activator the program still runs; toasts then fail on their own.
    (void)start_toast_activator(app);

    std::vector<fw::MenuItem> menu{{"open", "Open Talvor", true}, {"quit", "Quit", true}};
    const auto& icon = app.default_window_icon();
    if (!icon)
        return std::unexpected(std::string("Missing app icon"));
    fw::TrayIconSpec tray{std::string(tray_id), *icon, "Talvor", "", std::move(menu), on_tray_menu};
    if (auto created = app.create_tray(std::move(tray)); !created) {
        return std::unexpected(created.error());
    }

    if (!started_by_autostart(app)) {
        show_main_window(app);
    } else if (!app.tray_host_present()) {
        // A start at log-in keeps the window out of the way; with no tray icon to open it from,
        // the taskbar is that place.
        show_main_window_minimized(app);
    }
    spawn_update_cycle(app);
    return {};
}

void on_run_event(fw::App& app, const fw::RunEvent& event) {
    if (event.kind == fw::RunEvent::Kind::tray_host_changed) {
        // The tray icon that could bring a hidden window back is gone.
        auto window = app.window("main");
        auto visible = window ? window->is_visible() : fw::WindowResult<bool>(true);
        if (!event.tray_host && visible && !*visible)
            show_main_window_minimized(app);
        return;
    }
    if (event.kind == fw::RunEvent::Kind::exit_started) {
        // Where the person left the window, before it goes off the screen for the pages' save.
        save_window_layout(app);
        return;
    }
    if (event.kind != fw::RunEvent::Kind::exit_requested)
        return;
    save_window_layout(app);
    stop_toast_activator(app);
}

void on_window_event(fw::Window& window, fw::WindowEvent& event) {
    switch (event.kind) {
        case fw::WindowEvent::Kind::resized:
            schedule_layout_save(window);
            break;
        case fw::WindowEvent::Kind::close_requested:
            // Closing keeps the program running, in the tray or on the taskbar.
            event.prevent_close();
            (void)put_window_away(window);
            break;
        default:
            break;
    }
}

void on_second_instance(fw::App& app, const std::vector<std::string>& argv, const std::string&) {
    (void)app.deep_link_hand_over(argv);
    // A start at log-in that finds the program running leaves the window as it is.
    if (!holds_autostart(argv))
        show_main_window(app);
}

void on_tray_menu(fw::App& app, const fw::TrayMenuEvent& event) {
    if (event.item_id == "open") {
        show_main_window(app);
    } else if (event.item_id == "quit") {
        // What was typed in the last moments before is saved first.
        app.request_exit(fw::ExitReason::quit);
    }
}

bool started_by_autostart(const fw::App& app) {
    return holds_autostart(app.args());
}

void show_main_window(const fw::App& app) {
    auto window = app.window("main");
    if (!window)
        return;
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

updates::UpdateExitSteps update_exit_steps(const fw::App& app) {
    // The layout is saved while the installer may still be refused; everything that stops the
    // program waits until it has started.
    return {.before_installer_start = [app] { save_window_layout(app); },
            .before_update_exit =
                [app] {
                    stop_toast_activator(app);
                    app.cleanup_before_exit();
                }};
}

}  // namespace talvor::core
