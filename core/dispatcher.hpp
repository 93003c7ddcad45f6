// The command dispatcher: recognises the name of a command the interface invokes, takes its
// arguments in the table's order and runs its body, on the event-loop thread or as a task on
// the runtime. Names it does not know are left to the bridge ("Command {name} not found").
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/storage.hpp"
#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/invocation.hpp"

namespace talvor::core {

enum class Runs {
    sync,  // answered before dispatch_command returns
    task,  // one task on the runtime takes the arguments, runs the body and answers
};

struct CommandRow {
    std::string_view name;
    Runs runs;
    // Takes the injected states and the JSON arguments in order, runs the body and answers the
    // call once. The first argument that cannot be taken answers the bridge's text.
    void (*run)(fw::App& app, fw::Invocation& inv);
    // Answered if the body throws instead of answering: the owning service's unavailable code.
    std::string_view failure_code;
};

using fw::taken;

// Stored records are answered as the text they are kept in, never rebuilt as a tree.
inline void answer(fw::Invocation& inv, StoreAnswer result) {
    if (!result) {
        inv.reject(std::move(result.error()));
        return;
    }
    inv.responder().resolve_json_text(std::move(result->text));
}

// Every command the desktop side serves.
std::span<const CommandRow> command_table();

// The row of a table ordered by name length whose name has the same length and the same bytes;
// nullptr when none has.
const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name);

// Dispatches through a table ordered by name length: false (the call untouched) when no row
// matches; otherwise the row runs now or as a task, and answers.
bool dispatch_with(std::span<const CommandRow> table, fw::App& app, fw::Invocation& inv);

// Registered with the framework as the handler of every command the web view invokes.
bool dispatch_command(fw::App& app, fw::Invocation& inv);

}  // namespace talvor::core
