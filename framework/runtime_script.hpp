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

}  // namespace talvor::fw
