// The framework's own command table (internal): the plug-in commands a page may call.
#pragma once

#include <span>

#include "framework/command_table.hpp"

namespace talvor::fw::detail {

// Ordered by name length, for dispatch_with.
std::span<const CommandRow> plugin_commands();

}  // namespace talvor::fw::detail
