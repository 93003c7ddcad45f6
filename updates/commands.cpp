// The update commands' bodies and the start-up update cycle.
#include "updates/commands.hpp"

#include "updates/operations.hpp"

namespace talvor::updates {

namespace {

// Bodies never throw across the bridge; a fault inside a lock has poisoned it, and the state
// answers "UPDATE_UNAVAILABLE" from then on.
template <class Body>
fw::OrderedCommandResult answer(const UpdateApp& app, Body&& body) {
    if (!app.state)
        return std::unexpected("UPDATE_UNAVAILABLE");
    try {
        StatusResult result = body();
        if (!result)
            return std::unexpected(result.error());
        return status_json(*result);
    } catch (...) {
        return std::unexpected("UPDATE_UNAVAILABLE");
    }
}

}  // namespace

fw::OrderedCommandResult desktop_update_status(const UpdateApp& app) {
    return answer(app, [&] { return current_update_status(app); });
}

fw::OrderedCommandResult desktop_update_automatic(const UpdateApp& app, bool enabled) {
    return answer(app, [&] { return set_update_automatic(app, enabled); });
}

fw::OrderedCommandResult desktop_update_install(const UpdateApp& app) {
    return answer(app, [&] { return install_update(app); });
}

fw::OrderedCommandResult desktop_update_check(const UpdateApp& app) {
    return answer(app, [&] { return check_for_update(app); });
}

fw::OrderedCommandResult desktop_update_download(const UpdateApp& app) {
    return answer(app, [&] { return download_checked_update(app); });
}

void spawn_update_cycle(const UpdateApp& app) {
    if (!app.spawn || !app.state)
        return;
    app.spawn([app]() {
        try {
            (void)check_for_update(app);
        } catch (...) {
            // The cycle's outcome is dropped; the status already shows what was recorded.
        }
    });
}

}  // namespace talvor::updates
