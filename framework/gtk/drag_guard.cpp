// The drag guard's script (see drag_guard.hpp).
#include "framework/gtk/drag_guard.hpp"

#include <string>

#include "framework/context.hpp"

namespace talvor::fw::gtk {

namespace {

constexpr const char* world = "talvor-drag";

// A drag ends with dragend; one the page cancels never starts, and the next press ends the wait
// for one that never came.
constexpr const char* script = R"JS((() => {
  let drag = null;
  addEventListener('dragstart', (event) => {
    if (!event.isTrusted) return;
    const field = event.target;
    drag = field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement
      ? { field, start: field.selectionStart, end: field.selectionEnd,
          direction: field.selectionDirection }
      : {};
  }, true);
  addEventListener('dragstart', (event) => { if (event.defaultPrevented) drag = null; });
  for (const type of ['dragend', 'mousedown'])
    addEventListener(type, () => { drag = null; }, true);
  addEventListener('selectstart', (event) => {
    if (drag && event.isTrusted) event.preventDefault();
  }, true);
  addEventListener('drop', (event) => {
    const kept = drag;
    if (!event.isTrusted || !kept?.field || kept.start === null) return;
    const { field, start, end, direction } = kept;
    if (field.isConnected && (field.selectionStart !== start || field.selectionEnd !== end))
      field.setSelectionRange(start, end, direction);
  }, true);
})();
)JS";

}  // namespace

void add_drag_guard(WebKitUserContentManager* content) {
    const std::string pattern = std::string(app_origin) + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* guard = webkit_user_script_new_for_world(
        script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        world, allow, nullptr);
    webkit_user_content_manager_add_script(content, guard);
    webkit_user_script_unref(guard);
}

}  // namespace talvor::fw::gtk
