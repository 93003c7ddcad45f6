// Adds the text fields' undo and redo keys (see field_undo.hpp) to a view.
#include "framework/gtk/field_undo.hpp"

#include <string>

#include "framework/context.hpp"
#include "framework/gtk/page_scripts.hpp"

namespace talvor::fw::gtk {

namespace {

constexpr const char* world = "talvor-undo";

}  // namespace

void add_field_undo(WebKitUserContentManager* content) {
    const std::string pattern = std::string(app_origin) + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* undo = webkit_user_script_new_for_world(
        page_scripts::field_undo, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr);
    webkit_user_content_manager_add_script(content, undo);
    webkit_user_script_unref(undo);
}

}  // namespace talvor::fw::gtk
