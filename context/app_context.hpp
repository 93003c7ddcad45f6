// The generated application context: identity, the window "main", the content security policy,
// the capabilities, the plug-in settings, the icon and the embedded web interface.
#pragma once

#include <string>

#include "framework/context.hpp"

namespace talvor::context {

// Builds the whole context. Called once at start-up, on a thread with a large stack.
fw::Context build_app_context();

// The policy the page is served with (script hashes are added when it is served).
std::string content_security_policy();

}  // namespace talvor::context
