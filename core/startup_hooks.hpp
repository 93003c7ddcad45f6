// What start-up and shut-down call of the sign-in listener, the notifications and self-update:
// their managed states and the toast activator and update cycle calls. Those services fill the
// hooks in when they are linked into the program; a hook left empty does nothing, and the call
// then answers success.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "framework/app.hpp"

namespace talvor::core {

struct StartupHooks {
    // Managed states, registered while the builder is assembled (in this order).
    std::function<void(fw::Builder&)> manage_update_state;
    std::function<void(fw::Builder&)> manage_auth_callback;
    std::function<void(fw::Builder&)> manage_activation_state;

    // Registers the toast activator and waits for it; its error is ignored by start-up.
    std::function<std::expected<void, std::string>(const fw::App&)> start_toast_activator;
    // Revokes the activator; a second call does nothing.
    std::function<void(const fw::App&)> stop_toast_activator;
    // Spawns the start-up update check on the runtime and returns at once.
    std::function<void(const fw::App&)> spawn_update_cycle;
};

// The calls as start-up and the exit paths make them, through the hooks managed with the App.
std::expected<void, std::string> start_toast_activator(const fw::App& app);
void stop_toast_activator(const fw::App& app);
void spawn_update_cycle(const fw::App& app);

}  // namespace talvor::core
