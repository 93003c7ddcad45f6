// Undo and redo keys for the page's text fields.
//
// WebKitGTK leaves Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y to the application: a text field or text area
// records its edits in the engine's history, but no key steps through it. The script answers
// those keys in a text field the page left them to, through the engine's own Undo and Redo, so
// that a step is a run of typing as the engine groups it and the field's owner hears the change
// as an input event. A step of another element's history, or one recorded before the page set
// the field's value itself (its places in the text are gone), is never taken from that field,
// and a step undone there is never redone once the field was edited again. The script never
// moves the focus, so that a key an input method is composing keeps its accent.
#pragma once

#include <webkit2/webkit2.h>

namespace talvor::fw::gtk {

// Adds the script, in a script world of its own, to the view's content manager: before the view
// loads.
void add_field_undo(WebKitUserContentManager* content);

}  // namespace talvor::fw::gtk
