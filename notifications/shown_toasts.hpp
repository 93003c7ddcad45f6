// The handles of the toasts shown for an account ("notification-shown:{account}", a JSON array
// of texts, oldest first), kept so that clearing the inbox takes an earlier run's toasts off the
// desktop too. The caller holds the Database lock; the account has passed check_account.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/sqlite.hpp"

namespace talvor::notifications {

inline constexpr std::string_view shown_toasts_key_prefix = "notification-shown:";
// The desktop keeps far fewer toasts than this in its list.
inline constexpr std::size_t shown_toasts_kept = 200;

std::string shown_toasts_key(std::string_view account);

// The stored handles; a missing or unreadable record holds none (it only helps clearing).
std::vector<std::string> load_shown_toasts(const store::sql::Connection& connection,
                                           std::string_view account);
// Appends a handle, dropping the oldest beyond shown_toasts_kept. An empty handle is not kept.
std::expected<void, std::string> remember_shown_toast(const store::sql::Connection& connection,
                                                      std::string_view account,
                                                      const std::string& handle);
std::expected<void, std::string> forget_shown_toasts(const store::sql::Connection& connection,
                                                     std::string_view account);

}  // namespace talvor::notifications
