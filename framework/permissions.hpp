// Permission checks of framework and plug-in commands against the context's capabilities, and
// the URL scope glob of the opener.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/context.hpp"

namespace talvor::fw {

// "*" matches any rest (including nothing, across every character), "[?]" matches a literal
// question mark, "[*]" a literal star; every other character matches itself.
bool url_glob_match(std::string_view pattern, std::string_view url);

// The framework's catalogue: the commands a permission identifier grants (see context.hpp for
// the identifier forms). Unknown identifiers grant nothing.
std::vector<std::string> commands_of_permission(std::string_view identifier);

class Acl {
  public:
    explicit Acl(std::vector<Capability> capabilities);

    // A framework or plug-in command ("plugin:...") is allowed for the window when some
    // capability for that window grants it and none denies it. The application's own commands
    // pass for every window that some capability names.
    bool allows(std::string_view command, std::string_view window_label) const;
    // The command's URL scopes for the window: allowed when some allow pattern matches and no
    // deny pattern does. No allow pattern at all refuses every URL.
    bool url_in_scope(std::string_view command, std::string_view window_label,
                      std::string_view url) const;

  private:
    // Each permission expanded once, so that a call costs lookups, not catalogue walks.
    struct Grant {
        std::vector<std::string> windows;
        std::vector<std::string> allowed;
        std::vector<std::string> denied;
        std::vector<std::string> allow_urls;
        std::vector<std::string> deny_urls;
    };
    std::vector<Grant> grants_;
};

}  // namespace talvor::fw
