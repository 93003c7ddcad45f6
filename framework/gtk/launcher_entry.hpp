// The program's entry in the desktop's launcher or dock: the count shown on its icon, sent as
// the com.canonical.Unity.LauncherEntry "Update" signal on the session bus, which the
// launchers of Unity, GNOME (Dash to Dock), KDE Plasma and Plank listen for.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/gtk/glib_util.hpp"
#include "framework/port.hpp"

namespace talvor::fw::gtk {

// The session bus address from DBUS_SESSION_BUS_ADDRESS, else the "bus" socket in
// $XDG_RUNTIME_DIR when it exists; nullopt when there is neither (no bus is ever started for
// the count's sake).
std::optional<std::string> session_bus_address();

// "application://{desktop file id}", the name launchers know the program's entry by.
std::string launcher_app_uri(std::string_view desktop_file_id);

class LauncherEntry {
  public:
    // The bus is reached lazily, on the first count.
    LauncherEntry(std::string app_uri, std::optional<std::string> bus_address);
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // nullopt hides the count. Without a reachable session bus there is no launcher to tell,
    // so that succeeds doing nothing.
    PortResult<> set_count(std::optional<std::uint64_t> count);

    // The object path the signal is sent from (one per program, stable across runs).
    const std::string& object_path() const { return path_; }

  private:
    std::string app_uri_;
    std::optional<std::string> address_;
    std::string path_;
    GObjectPtr<GDBusConnection> bus_;
};

}  // namespace talvor::fw::gtk
