// The bridge's commands as the command dispatcher calls them, each answering a JSON value or a
// bare error code.
//
//   auth_request   asynchronous: decode `path`, `method` (texts), `token` (text or null) and
//                  `body` (any JSON or null) into AuthRequestArgs and call auth_request_command
//                  on the task runtime; it blocks for up to 20 s.
//   api_request    asynchronous: decode `path`, `method` (texts), `headers` (object of texts)
//                  and `body` (text or null) into ApiRequestArgs and call api_request_command
//                  on the task runtime; it blocks for up to 180 s.
//   auth_callback_begin   synchronous: `state` (text) with the managed AuthCallback and an
//                  OnAuthCallback that hands the address to the interface, e.g.
//                    [app](const std::string& address) {
//                        (void)app.emit("desktop-auth-callback", fw::Json(address));
//                        show_main_window(app);
//                    }
//                  (it runs on the listener thread; both calls are safe from any thread).
//   auth_callback_cancel  synchronous: the managed AuthCallback.
#pragma once

#include <string>
#include <utility>

#include "bridge/api_http.hpp"
#include "bridge/auth_http.hpp"
#include "bridge/loopback.hpp"
#include "framework/json.hpp"

namespace talvor::bridge {

using CommandResult = talvor::fw::CommandResult;

inline fw::OrderedCommandResult auth_request_command(const AuthRequestArgs& args) {
    return auth_request(args);
}

inline fw::OrderedCommandResult api_request_command(const ApiRequestArgs& args) {
    return api_request(args);
}

// Answers the redirect address as a JSON string.
inline CommandResult auth_callback_begin_command(AuthCallback& slot, const std::string& state,
                                                 OnAuthCallback on_callback) {
    auto address = begin_auth_callback(slot, state, std::move(on_callback));
    if (!address)
        return std::unexpected(std::move(address.error()));
    return Json(std::move(*address));
}

// Answers null.
inline CommandResult auth_callback_cancel_command(AuthCallback& slot) {
    auto done = cancel_auth_callback(slot);
    if (!done)
        return std::unexpected(std::move(done.error()));
    return Json(nullptr);
}

}  // namespace talvor::bridge
