// Finding a command's row and running it, now or as a task.
#include "framework/command_table.hpp"

#include <exception>

namespace talvor::fw {
namespace {

// Runs one row; a body that throws is answered with its service's code, never as a crash.
void run_row(const CommandRow& row, App& app, Invocation& inv) {
    if (row.failure_code.empty()) {
        row.run(app, inv);
        return;
    }
    try {
        row.run(app, inv);
    } catch (const std::exception&) {
        inv.reject(std::string(row.failure_code));
    }
}

}  // namespace

const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name) {
    // Lengths outside the table's range are refused before any name is compared.
    if (table.empty() || name.size() < table.front().name.size() ||
        name.size() > table.back().name.size()) {
        return nullptr;
    }
    const auto same_length = std::ranges::equal_range(
        table, name.size(), {}, [](const CommandRow& row) { return row.name.size(); });
    for (const auto& row : same_length) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

bool dispatch_with(std::span<const CommandRow> table, App& app, Invocation& inv) {
    const CommandRow* row = find_command(table, inv.command());
    if (row == nullptr)
        return false;
    if (row->runs == Runs::sync) {
        run_row(*row, app, inv);
        return true;
    }
    // Nothing waits for the task; if the runtime has already stopped (the process is ending)
    // the call stays unanswered, as any call the process ends before answering.
    (void)app.spawn([row, app, inv = std::move(inv)]() mutable { run_row(*row, app, inv); });
    return true;
}

}  // namespace talvor::fw
