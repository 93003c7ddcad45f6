// The scripts the port adds to every web view beside the page's own. Each is kept as a file of
// its own under web/framework/, where it is linted, formatted and unit-tested with the interface,
// and compiled in from there.
#pragma once

namespace talvor::fw::gtk::page_scripts {

extern const char field_undo[];   // web/framework/field-undo.js (field_undo.hpp)
extern const char drag_guard[];   // web/framework/drag-guard.js (drag_guard.hpp)
extern const char theme_watch[];  // web/framework/theme-watch.js (theme_watch.hpp)

}  // namespace talvor::fw::gtk::page_scripts
