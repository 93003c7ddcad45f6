// The start-up and exit calls of the sign-in listener, notifications and self-update, made
// through the hooks the program was assembled with.
#include "core/startup_hooks.hpp"

namespace talvor::core {

std::expected<void, std::string> start_toast_activator(const fw::App& app) {
    auto* hooks = app.try_state<StartupHooks>();
    if (hooks == nullptr || !hooks->start_toast_activator)
        return {};
    return hooks->start_toast_activator(app);
}

void stop_toast_activator(const fw::App& app) {
    auto* hooks = app.try_state<StartupHooks>();
    if (hooks != nullptr && hooks->stop_toast_activator)
        hooks->stop_toast_activator(app);
}

void spawn_update_cycle(const fw::App& app) {
    auto* hooks = app.try_state<StartupHooks>();
    if (hooks != nullptr && hooks->spawn_update_cycle)
        hooks->spawn_update_cycle(app);
}

}  // namespace talvor::core
