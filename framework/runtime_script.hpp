// The script every web view runs at document start (window.__TALVOR__: invoke, listen and the
// framework's event dispatch, plus the opener's link-click handling), and the script a port
// evaluates to deliver one event.
//
// invoke(command, args) sends POST ipc://localhost/{encodeURIComponent(command)} with the JSON
// text of args (Content-Type application/json) or raw bytes (application/octet-stream); a port
// answers 200 with the JSON text of the result, or any other status with the bare error text,
// which the promise rejects with (a string, not an Error).
#pragma once

#include <string>
#include <string_view>

namespace talvor::fw {

std::string runtime_script(bool open_links_on_click);

// window.__TALVOR__.__dispatch(event, payload) for the payload's JSON text.
std::string dispatch_script(std::string_view event, std::string_view payload_json);

// The page's half of the input order (input_sequencer.hpp), run at document start in a script
// world of its own, so that the page can neither see nor forge what it reports; its listeners
// come before any of the page's. It posts texts to window.webkit.messageHandlers[handler]:
//   "ready"              once, when the document starts;
//   "press" / "release"  for each button press or release the page receives, once per event
//                        even where the engine sends a pointer and a mouse event for it;
//   "marker N"           for a marker key, which it swallows: a key event whose key is F13 to
//                        F20 (N = 0 to 7; the engine names no function key past F20) with Ctrl,
//                        Alt, Shift and Meta all held, a chord no keyboard types; reported on
//                        the press or, when an input method kept the press, on the release;
//                        the next release of the same key, which the port sends after each
//                        marker with the modifiers really held, is swallowed too;
//   "progress"           while watching, at most every 100 ms, when the page takes other input.
// The port turns watching on and off by evaluating watchInput(true or false) in that world.
std::string input_order_script(std::string_view handler);

}  // namespace talvor::fw
