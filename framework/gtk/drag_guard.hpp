// Keeps the selection that a drag out of the page started with until the drop.
//
// WebKitGTK hands the page one more move of the held mouse button after a drag of the selection
// has begun, at the pointer's last place, and takes it as a selecting drag from the press: the
// selection shrinks to the text between the press and the pointer (a letter, or nothing). A move
// then deletes that instead of what was dragged, and the dropped text is duplicated. The guard's
// script cancels the selecting while the page's own drag lasts, and puts a text field's
// selection back before its drop.
#pragma once

#include <webkit2/webkit2.h>

namespace talvor::fw::gtk {

// Adds the guard's script, in a script world of its own, to the view's content manager: before
// the view loads.
void add_drag_guard(WebKitUserContentManager* content);

}  // namespace talvor::fw::gtk
