// Restoring, tracking and saving the main window's placement.
#include "core/window_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "framework/json.hpp"
#include "store/local_store.hpp"

namespace talvor::core {

namespace {

void real_sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

// round(logical x scale) + frame, kept within what a window size can be.
std::uint32_t outer_length(double logical, double scale, std::uint32_t frame) {
    double rounded = std::round(logical * scale);
    if (std::isnan(rounded))
        rounded = 0;
    rounded = std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                         static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    const auto outer = static_cast<std::int64_t>(rounded) + frame;
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(outer, 0, std::numeric_limits<std::int32_t>::max()));
}

// The smaller of wanted and the monitor's logical size (never below the minimum); a comparison
// that yields no number leaves wanted as it is.
double limit_to_monitor(double wanted, std::uint32_t monitor_physical, double monitor_scale,
                        double minimum) {
    const double logical = static_cast<double>(monitor_physical) / monitor_scale;
    const double limit = logical > minimum ? logical : minimum;
    return limit < wanted ? limit : wanted;
}

void start_saver(const fw::App& app, const fw::Window& window, WindowLayoutState& state) {
    state.live_savers.fetch_add(1);
    try {
        std::thread([held = std::optional<fw::App>(app), window,
                     keep = state.shared_from_this()]() mutable {
            layout_save_worker(*held, window, *keep);
            // Let go of the App before reporting the end, so nobody that waits for the saver
            // sees the App still held.
            held.reset();
            keep->live_savers.fetch_sub(1);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: a later resize tries again, and the exit save still stores the size.
        state.live_savers.fetch_sub(1);
        state.saver_running.store(false);
    }
}

// schedule_layout_save with the App already at hand (the saver thread has its own copy).
void schedule_with(const fw::App& app, const fw::Window& window, WindowLayoutState& state) {
    read_window_geometry(window, state);
    state.changes.fetch_add(1);
    if (state.saver_running.exchange(true))
        return;  // the running saver sees the new count
    start_saver(app, window, state);
}

}  // namespace

bool usable_size(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width >= min_layout_width &&
           width <= max_layout_size && height >= min_layout_height && height <= max_layout_size;
}

std::optional<Placement> parse_placement(std::string_view body) {
    const auto json = fw::Json::parse(body, nullptr, false);
    const fw::Json* width = nullptr;
    const fw::Json* height = nullptr;
    const fw::Json* maximized = nullptr;
    if (json.is_object()) {
        auto find = [&](const char* name) -> const fw::Json* {
            auto it = json.find(name);
            return it == json.end() ? nullptr : &*it;
        };
        width = find("width");
        height = find("height");
        maximized = find("maximized");
    } else if (json.is_array() && json.size() == 3) {
        width = &json[0];
        height = &json[1];
        maximized = &json[2];
    }
    if (width == nullptr || height == nullptr || maximized == nullptr)
        return std::nullopt;
    if (!width->is_number() || !height->is_number() || !maximized->is_boolean()) {
        return std::nullopt;
    }
    return Placement{width->get<double>(), height->get<double>(), maximized->get<bool>()};
}

std::string placement_json(const Placement& placement) {
    return nlohmann::ordered_json{{"width", placement.width},
                                  {"height", placement.height},
                                  {"maximized", placement.maximized}}
        .dump();
}

std::expected<void, std::string> restore_window_layout(const fw::App& app) {
    return restore_window_layout(app, real_sleep);
}

std::expected<void, std::string> restore_window_layout(const fw::App& app, LayoutSleep sleep) {
    Placement wanted;
    std::optional<std::string> stored;
    if (auto* db = app.try_state<store::Database>()) {
        // Released before the window is touched: window calls may wait for the event loop.
        if (auto held = db->lock()) {
            auto body = store::sql::read_text(**held, "SELECT body FROM control WHERE key=?",
                                              window_layout_key);
            if (body && *body)
                stored = std::move(**body);
        }
    }
    if (stored) {
        // An unusable size takes its maximized flag with it.
        if (auto placement = parse_placement(*stored);
            placement && usable_size(placement->width, placement->height)) {
            wanted = *placement;
        }
    }

    auto manage = [&] {
        app.manage_shared(std::make_shared<WindowLayoutState>(wanted, std::move(sleep)));
    };
    auto window = app.window("main");
    if (!window) {
        manage();
        return {};
    }

    auto monitor = window->current_monitor();
    if (!monitor)
        return std::unexpected(monitor.error());
    if (*monitor) {
        const auto& m = **monitor;
        wanted.width =
            limit_to_monitor(wanted.width, m.size.width, m.scale_factor, min_layout_width);
        wanted.height =
            limit_to_monitor(wanted.height, m.size.height, m.scale_factor, min_layout_height);
    }
    auto scale = window->scale_factor();
    if (!scale)
        return std::unexpected(scale.error());
    auto frame = window->outer_frame();
    if (!frame)
        return std::unexpected(frame.error());

    const fw::PhysicalSize outer{outer_length(wanted.width, *scale, frame->width),
                                 outer_length(wanted.height, *scale, frame->height)};
    if (auto sized = window->set_size(outer); !sized)
        return sized;
    if (auto centred = window->center(); !centred)
        return centred;
    if (wanted.maximized) {
        if (auto maximized = window->maximize(); !maximized)
            return maximized;
    }
    manage();
    return {};
}

void read_window_geometry(const fw::Window& window, WindowLayoutState& state) {
    auto minimized = window.is_minimized();
    if (!minimized || *minimized)
        return;
    auto maximized = window.is_maximized();
    if (!maximized)
        return;
    if (*maximized) {
        if (auto held = state.placement.lock())
            (*held)->maximized = true;
        return;
    }
    auto inner = window.inner_size();
    if (!inner)
        return;
    auto scale = window.scale_factor();
    if (!scale)
        return;
    const double width = inner->width / *scale;
    const double height = inner->height / *scale;
    if (!usable_size(width, height))
        return;
    if (auto held = state.placement.lock()) {
        **held = Placement{width, height, false};
    }
}

void schedule_layout_save(const fw::Window& window) {
    if (window.label() != "main")
        return;
    const fw::App app = window.app();
    auto* state = app.try_state<WindowLayoutState>();
    if (state == nullptr)
        return;
    schedule_with(app, window, *state);
}

void save_window_layout(const fw::App& app) {
    auto* state = app.try_state<WindowLayoutState>();
    auto window = app.window("main");
    if (state == nullptr || !window)
        return;
    read_window_geometry(*window, *state);

    // Lock order: placement, then Database.
    auto placement = state->placement.lock();
    if (!placement)
        return;
    auto* db = app.try_state<store::Database>();
    if (db == nullptr)
        return;
    auto held = db->lock();
    if (!held)
        return;
    // A failed write keeps the previous record; nothing is reported.
    (void)store::upsert_control(**held, window_layout_key, placement_json(**placement));
}

void layout_save_worker(fw::App app, fw::Window window, WindowLayoutState& state) {
    std::uint64_t seen = state.changes.load();
    for (;;) {
        state.sleep(layout_save_delay);
        const std::uint64_t now = state.changes.load();
        if (now == seen)
            break;
        seen = now;
    }
    save_window_layout(app);
    state.saver_running.store(false);
    // A resize during the save found the flag still set and counted on this saver.
    if (state.changes.load() != seen)
        schedule_with(app, window, state);
}

}  // namespace talvor::core
