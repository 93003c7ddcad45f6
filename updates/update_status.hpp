// The update status record (UpdateStatus) with its phase, and the one JSON writer used for
// "status.json", the desktop-update-state event and every update command's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.hpp"

namespace talvor::updates {

enum class UpdatePhase : std::uint8_t {
    idle = 0,
    checking = 1,
    current = 2,
    available = 3,
    downloading = 4,
    ready = 5,
    installing = 6,
    error = 7,
    development = 8,
};

std::string_view phase_name(UpdatePhase phase);

// Members in the order the interface and "status.json" list them.
struct UpdateStatus {
    std::uint64_t sequence = 0;
    std::string running_version;
    bool automatic = true;
    UpdatePhase phase = UpdatePhase::idle;
    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> checked_at;
    std::optional<std::string> error;

    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// Compact JSON text, all ten members in declared order, absent optionals as null.
std::string status_json_text(const UpdateStatus& status);

// The same record as a JSON value for the event and command answers. The member order of the
// text form is lost when the framework's JSON type sorts its members; the interface reads the
// members by name.
fw::OrderedJson status_json(const UpdateStatus& status);

}  // namespace talvor::updates
