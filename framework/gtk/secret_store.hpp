// Credentials in the Secret Service through libsecret: one item per (service, user) pair under
// the application's own schema. Nothing is ever kept in a plain file.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace talvor::fw::gtk {

// Blocking calls, safe from any thread. A missing item is nullopt (lookup) or success (clear);
// an absent Secret Service, a locked collection the user does not unlock, or a refusal is an
// error whose text is for logs only (it never holds the secret).
std::expected<std::optional<std::string>, std::string> secret_lookup(const std::string& service,
                                                                     const std::string& user);
std::expected<void, std::string> secret_store(const std::string& service, const std::string& user,
                                              const std::string& secret);
std::expected<void, std::string> secret_clear(const std::string& service, const std::string& user);

}  // namespace talvor::fw::gtk
