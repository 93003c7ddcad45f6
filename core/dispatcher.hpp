// The command table of the desktop side: every command the interface invokes, with the
// arguments it takes, served by the framework's dispatch on the event-loop thread or as a task
// on the runtime. Names it does not know are left to the bridge ("Command {name} not found").
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/command_table.hpp"
#include "framework/invocation.hpp"
#include "store/local_store.hpp"

namespace talvor::core {

using fw::CommandRow;
using fw::dispatch_with;
using fw::find_command;
using fw::Runs;

// Every command the desktop side serves.
std::span<const CommandRow> command_table();

// Registered with the framework as the handler of every command the web view invokes.
bool dispatch_command(fw::App& app, fw::Invocation& inv);

}  // namespace talvor::core
