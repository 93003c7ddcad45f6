// The loopback sign-in listener: a one-shot HTTP listener on 127.0.0.1 that takes the
// browser's sign-in callback, answers it with a confirmation page and hands the callback on.
// `AuthCallback` is the managed slot holding the running listener's cancel flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/guarded.hpp"

namespace talvor::bridge {

// Shared by the slot and one listener thread; set once to stop that listener, never reset.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Managed state: the flag of the most recently started listener, if any. A poisoned lock
// answers "AUTH_UNAVAILABLE".
struct AuthCallback {
    talvor::fw::Guarded<CancelFlag> listener;
};

// Called on the listener thread with the "talvor://auth/callback?code=…&state=…" address of a
// valid callback that was not cancelled. The core emits it as "desktop-auth-callback" and
// brings the main window forward; whatever it throws is ignored.
using OnAuthCallback = std::function<void(const std::string& callback_address)>;

struct LoopbackLimits {
    std::chrono::milliseconds lifetime{600'000};
    std::chrono::milliseconds idle_pause{25};  // also bounds how late a cancel is noticed
    std::chrono::milliseconds head_deadline{2'000};
    std::chrono::milliseconds send_timeout{2'000};
};

// 43 bytes of A-Z, a-z, 0-9, "-" and "_": the unpadded base64url form of 32 bytes.
bool is_callback_token(std::string_view text);

// Stops any running listener and starts a new one for `state`; answers its redirect address
// "http://127.0.0.1:{port}/auth/callback". Fails with "VALIDATION_FAILED" (bad state; a
// running listener is left alone) or "AUTH_UNAVAILABLE".
std::expected<std::string, std::string> begin_auth_callback(AuthCallback& slot,
                                                            std::string_view state,
                                                            OnAuthCallback on_callback,
                                                            const LoopbackLimits& limits = {});

// Stops the running listener, if any. Fails only with "AUTH_UNAVAILABLE".
std::expected<void, std::string> cancel_auth_callback(AuthCallback& slot);

// The callback address a received request head stands for, or none when the request must be
// answered 400. `head` is everything received, bytes after the blank line included.
std::optional<std::string> callback_address_from_request(std::string_view head, std::uint16_t port,
                                                         std::string_view expected_state);

// The complete HTTP response: the confirmation page (200) or the error text (400).
std::string callback_response(bool accepted);

}  // namespace talvor::bridge
