// The framework's permission catalogue, the capability check and the URL scope glob.
#include "framework/permissions.hpp"

#include <algorithm>
#include <map>

namespace talvor::fw {
namespace {

// Expands permission identifiers into full command names of the form "plugin:window|close" and
// answers whether a window may call a command or open a URL. The Acl constructor runs each
// permission through expand twice, once per verb, and stores the results as grants. The two
// queries then walk those grants, keeping the ones whose window patterns match the label. The glob
// matcher behind this turns a pattern into tokens first, and serves window labels as well as URLs.
struct Token {
    enum Kind { literal, any_one, any_rest } kind;
    char ch = 0;
};

// A bare `?` becomes a token for exactly one character, whichever it is, and `*` one for any run
// of characters, slashes included.
std::vector<Token> tokenize(std::string_view pattern) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '*') {
            out.push_back({Token::any_rest});
        } else if (c == '?') {
            out.push_back({Token::any_one});
        } else if (c == '[' && i + 2 < pattern.size() && pattern[i + 2] == ']') {
            // Only a bracket pair around a single character is an escape: "[*]" gives a literal
            // star, while "[ab]" stays four literal characters.
            out.push_back({Token::literal, pattern[i + 1]});
            i += 2;
        } else {
            out.push_back({Token::literal, c});
        }
    }
    return out;
}

// The catalogue: commands per plug-in, and which of them its default set grants.
struct PluginCommands {
    std::vector<std::string_view> all;
    std::vector<std::string_view> defaults;
};

// Built on first use and then shared. The views point at string literals, so they stay valid for
// the whole run.
const std::map<std::string_view, PluginCommands>& catalogue() {
    static const std::map<std::string_view, PluginCommands> table{
        {"window",
         {{"minimize", "toggle_maximize", "close", "start_dragging", "is_maximized"},
          {"is_maximized"}}},
        {"app", {{"version", "name", "identifier"}, {"version", "name", "identifier"}}},
        {"event", {{}, {}}},
        {"webview", {{"take_restart", "exit_ready"}, {"take_restart", "exit_ready"}}},
        {"image", {{}, {}}},
        {"menu", {{}, {}}},
        {"path", {{}, {}}},
        {"resources", {{}, {}}},
        {"tray", {{}, {}}},
        {"autostart", {{"enable", "disable", "is_enabled"}, {"enable", "disable", "is_enabled"}}},
        {"deep-link", {{"get_current"}, {"get_current"}}},
        {"opener", {{"open_url"}, {"open_url"}}},
        {"notification", {{}, {}}},
    };
    return table;
}

// The modules that a bare "default" covers. Each must have a catalogue entry, because expand looks
// them up with at(), which throws on a missing key. Plug-ins left out here, such as opener, need
// their own "opener:default".
constexpr std::string_view core_modules[] = {"app",  "event", "window",    "webview", "image",
                                             "menu", "path",  "resources", "tray"};

std::string command_name(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

// The commands an "allow-" or "deny-" entry names, or a default set.
std::vector<std::string> expand(std::string_view identifier, std::string_view verb) {
    // The prefix is optional: "core:window:allow-close" and "window:allow-close" expand alike.
    if (identifier.starts_with("core:"))
        identifier.remove_prefix(5);
    std::vector<std::string> out;
    if (identifier == "default") {
        // A default set only grants. Expanded for "deny" it gives nothing, so it never blocks a
        // command.
        if (verb != "allow")
            return out;
        for (auto module : core_modules)
            for (auto command : catalogue().at(module).defaults)
                out.push_back(command_name(module, command));
        return out;
    }
    auto colon = identifier.rfind(':');
    if (colon == std::string_view::npos)
        return out;
    auto plugin = identifier.substr(0, colon);
    auto rest = identifier.substr(colon + 1);
    auto entry = catalogue().find(plugin);
    if (entry == catalogue().end())
        return out;
    if (rest == "default") {
        if (verb == "allow")
            for (auto command : entry->second.defaults)
                out.push_back(command_name(plugin, command));
        return out;
    }
    // An identifier carries one verb, so of the two expansions the constructor makes, the one for
    // the other verb comes back empty.
    std::string prefix = std::string(verb) + "-";
    if (!rest.starts_with(prefix))
        return out;
    std::string command(rest.substr(prefix.size()));
    // Identifiers use hyphens where command names use underscores: "window:allow-toggle-maximize"
    // ends as "plugin:window|toggle_maximize". A name not listed for the plug-in is dropped
    // silently.
    std::ranges::replace(command, '-', '_');
    if (std::ranges::find(entry->second.all, command) != entry->second.all.end())
        out.push_back(command_name(plugin, command));
    return out;
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

}  // namespace

bool url_glob_match(std::string_view pattern, std::string_view url) {
    auto tokens = tokenize(pattern);
    // Classic greedy match with one backtrack point per star.
    std::size_t t = 0, u = 0, star_t = std::string_view::npos, star_u = 0;
    while (u < url.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::any_rest) {
            // The star first takes nothing; its position and the current place in the URL are kept
            // for a retry.
            star_t = t++;
            star_u = u;
        } else if (t < tokens.size() &&
                   (tokens[t].kind == Token::any_one ||
                    (tokens[t].kind == Token::literal && tokens[t].ch == url[u]))) {
            ++t;
            ++u;
        } else if (star_t != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching resumes behind
            // it. For "a*bc" against "abbc", `c` fails on the second `b`, the star takes the first
            // `b`, and "bc" then fits.
            t = star_t + 1;
            u = ++star_u;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "abc*" accepts "abc"; any other leftover token makes the
    // match fail.
    while (t < tokens.size() && tokens[t].kind == Token::any_rest)
        ++t;
    return t == tokens.size();
}

std::vector<std::string> commands_of_permission(std::string_view identifier) {
    return expand(identifier, "allow");
}

Acl::Acl(std::vector<Capability> capabilities) {
    for (auto& capability : capabilities) {
        for (auto& permission : capability.permissions) {
            grants_.push_back(Grant{capability.windows, expand(permission.identifier, "allow"),
                                    expand(permission.identifier, "deny"),
                                    std::move(permission.allow_urls),
                                    std::move(permission.deny_urls)});
        }
        // A capability without permissions still names its windows. The empty grant keeps them
        // known to allows(), which the application's own commands depend on.
        if (capability.permissions.empty())
            grants_.push_back(Grant{capability.windows, {}, {}, {}, {}});
    }
}

namespace {
bool applies(const std::vector<std::string>& windows, std::string_view window) {
    return std::ranges::any_of(
        windows, [&](const std::string& pattern) { return url_glob_match(pattern, window); });
}
}  // namespace

// A denial in any matching grant wins whatever the order, so a grant found earlier is only noted
// until all of them have been seen.
bool Acl::allows(std::string_view command, std::string_view window_label) const {
    bool window_known = false, granted = false;
    for (const auto& grant : grants_) {
        if (!applies(grant.windows, window_label))
            continue;
        window_known = true;
        if (contains(grant.denied, command))
            return false;
        if (contains(grant.allowed, command))
            granted = true;
    }
    if (!command.starts_with("plugin:"))
        return window_known;
    return granted;
}

bool Acl::url_in_scope(std::string_view command, std::string_view window_label,
                       std::string_view url) const {
    bool allowed = false;
    for (const auto& grant : grants_) {
        // Only a grant that itself allows the command contributes URL patterns, so the scope of
        // one permission does not widen another's command.
        if (!applies(grant.windows, window_label) || !contains(grant.allowed, command))
            continue;
        // A matching deny pattern ends the search at once, even when an earlier grant already
        // allowed the URL.
        for (const auto& pattern : grant.deny_urls)
            if (url_glob_match(pattern, url))
                return false;
        for (const auto& pattern : grant.allow_urls)
            if (url_glob_match(pattern, url))
                allowed = true;
    }
    return allowed;
}

}  // namespace talvor::fw
