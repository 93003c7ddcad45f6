// The main window's size and maximized state, kept across runs in the control record
// "desktop-window-layout-v1": restored before the window is first shown, saved once the window
// has been left alone for 400 ms after a resize, and saved again on exit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/guarded.hpp"
#include "framework/window.hpp"

namespace talvor::core {

inline constexpr std::string_view window_layout_key = "desktop-window-layout-v1";
inline constexpr std::chrono::milliseconds layout_save_delay{400};
inline constexpr double min_layout_width = 860;
inline constexpr double min_layout_height = 600;
inline constexpr double max_layout_size = 16384;

// Client-area size in logical pixels and the maximized flag.
struct Placement {
    double width = 1100;
    double height = 750;
    bool maximized = false;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Both numbers finite and within 860..16384 x 600..16384.
bool usable_size(double width, double height);

// A stored record: an object with numeric `width` and `height` and a boolean `maximized`
// (other members ignored), or the array [width, height, maximized]. nullopt otherwise.
std::optional<Placement> parse_placement(std::string_view body);

// The record as stored: {"width":…,"height":…,"maximized":…} in that order.
std::string placement_json(const Placement& placement);

// Waits for the given time; the saver thread's only notion of time, so tests can drive it.
using LayoutSleep = std::function<void(std::chrono::milliseconds)>;

// Managed as a shared pointer: a saver thread keeps it alive for as long as it runs.
struct WindowLayoutState : std::enable_shared_from_this<WindowLayoutState> {
    explicit WindowLayoutState(Placement initial, LayoutSleep sleep)
        : placement(initial), sleep(std::move(sleep)) {}

    // The last known normal size and the maximized flag.
    fw::Guarded<Placement> placement;
    // Raised by every resize of "main"; the saver waits until it stops moving.
    std::atomic<std::uint64_t> changes{0};
    std::atomic<bool> saver_running{false};
    // Saver threads that have not ended yet (the thread keeps the App alive until then).
    std::atomic<int> live_savers{0};
    LayoutSleep sleep;
};

// Start-up: reads the stored placement (default 1100 x 750 when missing or unusable), limits it
// to the window's monitor, sizes and centres the hidden window, maximizes it when it was, and
// manages WindowLayoutState. A failure of the window system is returned.
std::expected<void, std::string> restore_window_layout(const fw::App& app);
std::expected<void, std::string> restore_window_layout(const fw::App& app, LayoutSleep sleep);

// Every resize of "main": records the geometry and makes sure a saver is waiting for quiet.
void schedule_layout_save(const fw::Window& window);

// Reads the geometry and stores the record (every time, changed or not); failures are ignored.
void save_window_layout(const fw::App& app);

// Updates the placement from the live window: a minimized window changes nothing; a maximized
// one keeps its last normal size; any failed query changes nothing.
void read_window_geometry(const fw::Window& window, WindowLayoutState& state);

// The saver thread's body.
void layout_save_worker(fw::App app, fw::Window window, WindowLayoutState& state);

}  // namespace talvor::core
