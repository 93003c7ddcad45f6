// The error codes the notification services answer with (bare texts the interface matches on).
#pragma once

namespace talvor::notifications::codes {

inline constexpr const char* validation_failed = "VALIDATION_FAILED";
inline constexpr const char* auth_required = "AUTH_REQUIRED";
inline constexpr const char* storage_unavailable = "STORAGE_UNAVAILABLE";
inline constexpr const char* schema_unsupported = "SCHEMA_UNSUPPORTED";
inline constexpr const char* notification_failed = "NOTIFICATION_FAILED";
inline constexpr const char* notifications_blocked = "NOTIFICATIONS_BLOCKED";
inline constexpr const char* notification_settings_unavailable =
    "NOTIFICATION_SETTINGS_UNAVAILABLE";
inline constexpr const char* notification_exists = "NOTIFICATION_EXISTS";
inline constexpr const char* notification_missing = "NOTIFICATION_MISSING";

}  // namespace talvor::notifications::codes
