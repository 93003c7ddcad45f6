// Adds the drag guard (see drag_guard.hpp) to a view.
#include "framework/gtk/drag_guard.hpp"

#include <string>

#include "framework/context.hpp"
#include "framework/gtk/page_scripts.hpp"

namespace talvor::fw::gtk {

namespace {

constexpr const char* world = "talvor-drag";

}  // namespace

void add_drag_guard(WebKitUserContentManager* content) {
    // Limits the script to pages under app_origin; a page from elsewhere loaded in the same view
    // does not get it.
    const std::string pattern = std::string(app_origin) + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* guard = webkit_user_script_new_for_world(
        page_scripts::drag_guard, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr);
    webkit_user_content_manager_add_script(content, guard);
    // The content manager holds its own reference, so the one from creating the script is given up
    // here.
    webkit_user_script_unref(guard);
}

}  // namespace talvor::fw::gtk
