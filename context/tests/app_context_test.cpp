// The generated application context: the window entry, the policy in its directive order, what
// the capabilities grant, the plug-in settings and the icon.
#include <gtest/gtest.h>

#include <sstream>

#include "context/app_context.hpp"
#include "context/build_config.hpp"
#include "framework/permissions.hpp"

using namespace talvor;

namespace {

// Checks the assembled context as one value: the first test to call this builds it, and later
// calls in the same process read that same constant object. The tests compare fixed settings
// literally and build the expected addresses from the same build constants the context uses.
// Capabilities are also run through fw::Acl, so the tests cover what is granted as well as what is
// listed. The updater key is unpacked with a small local base64 decoder.
const fw::Context& context() {
    static const fw::Context built = context::build_app_context();
    return built;
}

// Collects six bits per character and emits a byte whenever eight are waiting. For example, RWQ
// gives 18 bits, which yield the two bytes of "Ed" and leave two bits that are dropped. Decoding
// stops at the first padding character.
std::string base64_decode(std::string_view text) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const auto value = alphabet.find(c);
        // A line break counts as invalid too, so callers must pass a single line without its
        // ending. The marker text then fails the caller's prefix or length check.
        if (value == std::string_view::npos)
            return "<invalid>";
        // Bits shifted off the top belong to bytes already written out; at most twelve pending
        // bits matter at this point, so a long input does no harm.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

TEST(AppContext, IdentityAndTheHiddenFramelessMainWindow) {
    const auto& c = context();
    EXPECT_EQ(c.identity.product_name, "Talvor");
    EXPECT_EQ(c.identity.version, "0.1.128");
    EXPECT_EQ(c.identity.identifier, "com.talvor.desktop");
    EXPECT_EQ(c.identity.package_name, "talvor-desktop");

    const auto& w = c.window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Talvor");
    EXPECT_EQ(w.width, 1100);
    EXPECT_EQ(w.height, 750);
    EXPECT_EQ(w.min_width, 860);
    EXPECT_EQ(w.min_height, 600);
    // The context sets only minimum sizes, so a maximum appearing here would mean a changed
    // framework default.
    EXPECT_FALSE(w.max_width.has_value());
    EXPECT_FALSE(w.decorations);
    EXPECT_FALSE(w.visible);
    // These flags are not set by main_window; the check pins the defaults the window relies on.
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.focus && w.shadow);
    EXPECT_FALSE(w.center || w.maximized || w.fullscreen || w.transparent || w.always_on_top ||
                 w.skip_taskbar || w.incognito || w.zoom_hotkeys_enabled);
    EXPECT_EQ(w.additional_browser_args,
              "--disable-background-timer-throttling --disable-renderer-backgrounding "
              "--disable-backgrounding-occluded-windows");
}

TEST(AppContext, PolicyHasItsFiveDirectivesInOrderFromTheConfiguredOrigins) {
    const std::string origin(context::build::web_service_origin);
    const std::string images = "https://*." + std::string(context::build::image_host);
    // Comparing the whole string also pins the spacing and the order of sources inside each
    // directive.
    EXPECT_EQ(context().csp,
              "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost " + origin +
                  "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: " + origin + " " +
                  images + "; script-src 'self'");

    std::vector<std::string> names;
    std::stringstream directives(context().csp);
    // Splitting at semicolons leaves a leading space on every directive after the first; the
    // stream extraction below skips it and takes just the name.
    for (std::string directive; std::getline(directives, directive, ';');) {
        std::stringstream words(directive);
        std::string name;
        words >> name;
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"default-src", "connect-src", "style-src", "img-src",
                                               "script-src"}));
}

TEST(AppContext, CapabilitiesGrantTheWindowOnlyWhatThePageUses) {
    const auto& caps = context().capabilities;
    // Must stop the test on a mismatch, since the next lines index both entries.
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0].identifier, "default");
    EXPECT_EQ(caps[1].identifier, "desktop-auth-browser");
    const fw::Acl acl(caps);

    for (const char* allowed :
         {"plugin:window|close", "plugin:window|minimize", "plugin:window|toggle_maximize",
          "plugin:window|start_dragging", "plugin:window|is_maximized", "plugin:app|version",
          "plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled",
          "plugin:deep-link|get_current", "plugin:opener|open_url"}) {
        EXPECT_TRUE(acl.allows(allowed, "main")) << allowed;
        // The same command from another window label must be refused, which shows that the grant
        // is tied to "main" and not to the command alone.
        EXPECT_FALSE(acl.allows(allowed, "other")) << allowed;
    }
    // Commands that no capability should grant, even to the main window.
    for (const char* refused : {"plugin:updater|check", "plugin:fs|read_file", "plugin:shell|open",
                                "plugin:http|fetch", "plugin:process|exit"}) {
        EXPECT_FALSE(acl.allows(refused, "main")) << refused;
    }

    const std::string start =
        std::string(context::build::web_service_origin) + "/api/auth/desktop/start";
    EXPECT_TRUE(acl.url_in_scope("plugin:opener|open_url", "main", start + "?state=abc&x=1"));
    // Without a query the pattern's literal question mark has nothing to match.
    EXPECT_FALSE(acl.url_in_scope("plugin:opener|open_url", "main", start));
    // The question mark must follow "start" directly, so a longer path is refused even though it
    // has a query.
    EXPECT_FALSE(acl.url_in_scope("plugin:opener|open_url", "main", start + "/more?x"));
    EXPECT_FALSE(acl.url_in_scope("plugin:opener|open_url", "main", "https://elsewhere.example/"));
    // The address alone would match; the window label is what refuses it.
    EXPECT_FALSE(acl.url_in_scope("plugin:opener|open_url", "other", start + "?state=abc"));
}

TEST(AppContext, PluginSettingsForDeepLinksAndUpdates) {
    const auto& plugins = context().plugins;
    EXPECT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins.at("deep-link"), fw::Json::parse(R"({"desktop":{"schemes":["talvor"]}})"));
    const auto& updater = plugins.at("updater");
    EXPECT_EQ(updater.at("endpoints"), fw::Json::array({std::string(context::build::release_host) +
                                                        "/releases/windows/latest.json"}));
    EXPECT_EQ(updater.at("requireSignedVersion"), true);
    EXPECT_EQ(updater.at("windows"), fw::Json::parse(R"({"installMode":"passive"})"));
    // Three keys are compared above and pubkey is examined below, so an additional setting fails
    // here until the test covers it.
    EXPECT_EQ(updater.size(), 4u);

    // A minisign public key file: its untrusted comment, then "Ed" + key id + key in base64.
    const auto pubkey = updater.at("pubkey").get<std::string>();
    EXPECT_EQ(pubkey.size(), 152u);
    const auto file = base64_decode(pubkey);
    ASSERT_TRUE(file.starts_with("untrusted comment: ")) << file;
    const auto line_end = file.find('\n');
    // Stops before line_end + 1 is used; with npos that sum would wrap to zero and the comment
    // line would be taken for the key.
    ASSERT_NE(line_end, std::string::npos);
    // Takes the text between the first and second line breaks. If the second is absent, the count
    // becomes very large and substr simply runs to the end of the file.
    const auto key_line = file.substr(line_end + 1, file.find('\n', line_end + 1) - line_end - 1);
    const auto key = base64_decode(key_line);
    // Two bytes of algorithm mark, eight of key id and thirty-two of public key make 42.
    EXPECT_EQ(key.size(), 42u);
    EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(AppContext, IconAndEmbeddedInterface) {
    const auto& icon = context().icon;
    ASSERT_TRUE(icon.has_value());
    // Checked before any pixel is read, because the lambda below indexes the buffer without a
    // bounds check.
    ASSERT_TRUE(icon->valid());
    EXPECT_EQ(icon->width, 256u);
    EXPECT_EQ(icon->height, 256u);
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        // Rows are stored top to bottom, four bytes to a pixel: (30, 128) starts at (128 * 256 +
        // 30) * 4 = 131192.
        const auto at = (static_cast<std::size_t>(y) * icon->width + x) * 4;
        return std::array<int, 4>{icon->rgba[at], icon->rgba[at + 1], icon->rgba[at + 2],
                                  icon->rgba[at + 3]};
    };
    EXPECT_EQ(pixel(0, 0)[3], 0);                                          // transparent corner
    EXPECT_EQ(pixel(30, 128), (std::array<int, 4>{79, 70, 229, 255}));     // indigo face
    EXPECT_EQ(pixel(110, 172), (std::array<int, 4>{255, 255, 255, 255}));  // the check mark

    bool has_index = false;
    // Embedded paths carry a leading slash, whereas the window's url is written as index.html
    // without one.
    for (const auto& file : context().assets.files)
        has_index |= file.path == "/index.html";
    EXPECT_TRUE(has_index);
}

}  // namespace
