// The JSON form of the update status.
#include "updates/update_status.hpp"

namespace talvor::updates {

// Writes an `UpdateStatus` as JSON in two ways: as text put together by hand, which goes into
// "status.json", and as an ordered object, which goes out with the event. Both carry the same
// members in the same order and share the phase names, so a new member has to be added to both.
// Missing optional values become null in either form.
std::string_view phase_name(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::idle:
            return "idle";
        case UpdatePhase::checking:
            return "checking";
        case UpdatePhase::current:
            return "current";
        case UpdatePhase::available:
            return "available";
        case UpdatePhase::downloading:
            return "downloading";
        case UpdatePhase::ready:
            return "ready";
        case UpdatePhase::installing:
            return "installing";
        case UpdatePhase::error:
            return "error";
        case UpdatePhase::development:
            return "development";
    }
    // Reached only by a value outside the enumeration. With no default case in the switch,
    // compilers can warn when a new phase has no name.
    return "error";
}

namespace {

void append_text(std::string& out, const std::optional<std::string>& text) {
    if (!text) {
        out += "null";
        return;
    }
    // The dump adds the quotes and escapes. Invalid UTF-8 is replaced instead of throwing, so odd
    // release notes cannot make the status unwritable.
    out += fw::Json(*text).dump(-1, ' ', false, fw::Json::error_handler_t::replace);
}

void append_number(std::string& out, const std::optional<std::uint64_t>& number) {
    out += number ? std::to_string(*number) : std::string("null");
}

}  // namespace

std::string status_json_text(const UpdateStatus& status) {
    std::string out;
    out.reserve(256);
    out += "{\"sequence\":";
    out += std::to_string(status.sequence);
    out += ",\"runningVersion\":";
    // A plain string always fills the optional, so an empty version is written as "" and not as
    // null.
    append_text(out, status.running_version);
    out += ",\"automatic\":";
    out += status.automatic ? "true" : "false";
    out += ",\"phase\":\"";
    out += phase_name(status.phase);
    out += "\",\"version\":";
    append_text(out, status.version);
    out += ",\"notes\":";
    append_text(out, status.notes);
    out += ",\"downloaded\":";
    out += std::to_string(status.downloaded);
    out += ",\"total\":";
    append_number(out, status.total);
    out += ",\"checkedAt\":";
    append_number(out, status.checked_at);
    out += ",\"error\":";
    append_text(out, status.error);
    out += '}';
    return out;
}

fw::OrderedJson status_json(const UpdateStatus& status) {
    auto text = [](const std::optional<std::string>& value) {
        return value ? fw::OrderedJson(*value) : fw::OrderedJson(nullptr);
    };
    auto number = [](const std::optional<std::uint64_t>& value) {
        return value ? fw::OrderedJson(*value) : fw::OrderedJson(nullptr);
    };
    // The ordered object keeps the order of insertion, so the order of the assignments below is
    // the order of the members in the output.
    fw::OrderedJson out = fw::OrderedJson::object();
    out["sequence"] = status.sequence;
    out["runningVersion"] = status.running_version;
    out["automatic"] = status.automatic;
    out["phase"] = std::string(phase_name(status.phase));
    out["version"] = text(status.version);
    out["notes"] = text(status.notes);
    out["downloaded"] = status.downloaded;
    out["total"] = number(status.total);
    out["checkedAt"] = number(status.checked_at);
    out["error"] = text(status.error);
    return out;
}

}  // namespace talvor::updates
