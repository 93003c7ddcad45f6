// The update seam filled from the framework's App and the core's Database.
#include <cstdio>
#include <cstdlib>

#include "updates/commands.hpp"

#ifndef TALVOR_RELEASE_HOST
#error "TALVOR_RELEASE_HOST must name the release feed's origin"
#endif

namespace talvor::updates {

// Nothing is locked here: each call of the returned function takes the lock anew. It holds the
// database by reference, so the database must outlive it.
LockDatabase lock_for(store::Database& db) {
    return [&db]() -> std::expected<HeldDatabase, fw::Poisoned> {
        auto held = db.lock();
        if (!held)
            return std::unexpected(fw::Poisoned{});
        // Shared ownership lets the lock travel inside HeldDatabase beside the connection it
        // guards. The raw handle is read first, because the return moves the pointer away.
        auto lock = std::make_shared<store::Database::Lock>(std::move(*held));
        sqlite3* connection = (*lock)->handle();
        return HeldDatabase{connection, std::move(lock)};
    };
}

UpdateApp make_update_app(const fw::App& app, UpdateExitSteps exit_steps) {
    UpdateApp out;
    if (auto state = app.state<UpdateState>())
        out.state = *state;
    out.version = app.version();
    const auto& plugins = app.context().plugins;
    if (auto it = plugins.find("updater"); it != plugins.end())
        out.updater_config = *it;
    out.release_host = host_of(TALVOR_RELEASE_HOST);
    // The callbacks capture the App by value, so they do not depend on the caller's reference, and
    // the folder is looked up at each call. A failed lookup becomes nullopt and its error is
    // dropped.
    out.local_data_dir = [app]() -> std::optional<std::filesystem::path> {
        auto dir = app.app_local_data_dir();
        if (!dir)
            return std::nullopt;
        return *dir;
    };
    out.data_dir = [app]() -> std::optional<std::filesystem::path> {
        auto dir = app.app_data_dir();
        if (!dir)
            return std::nullopt;
        return *dir;
    };
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // handler would throw.
    out.emit = [app](const std::string& event, const fw::OrderedJson& payload) {
        (void)app.emit_json_text(
            event, payload.dump(-1, ' ', false, fw::OrderedJson::error_handler_t::replace));
    };
    out.spawn = [app](std::move_only_function<void()> task) { (void)app.spawn(std::move(task)); };
    out.lock_database = [app]() -> std::expected<HeldDatabase, fw::Poisoned> {
        // Looked up at each call; an absent database is reported as Poisoned, just like a failed
        // lock.
        auto* db = app.try_state<store::Database>();
        if (!db)
            return std::unexpected(fw::Poisoned{});
        return lock_for(*db)();
    };
    out.exit_steps = std::move(exit_steps);
    out.exit_process = [](int status) {
        // The hook has already run the framework's exit clean-up; nothing else may run now.
        std::fflush(nullptr);
        // Skips static destructors and atexit handlers, and need not flush open streams, hence the
        // flush before it.
        std::_Exit(status);
    };
    out.executable_path = running_executable;
    return out;
}

}  // namespace talvor::updates
