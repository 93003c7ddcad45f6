// The notification pieces that need no notification server: the desktop's per-application
// switch read from GNOME's schema (in the memory settings backend), and toast handles.
#include "framework/gtk/toasts.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace talvor::fw::gtk;

namespace {

// A schema folder holding only what is written into it, compiled.
GSettingsSchemaSource* compiled_schemas(const std::filesystem::path& dir, const std::string& xml) {
    std::filesystem::create_directories(dir);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the compiler below reads it.
    std::ofstream(dir / "test.gschema.xml") << xml;
    const std::string command = "glib-compile-schemas '" + dir.string() + "'";
    // A missing glib-compile-schemas also ends here, since the shell then returns a non-zero
    // status; the callers assert on the null.
    if (std::system(command.c_str()) != 0)
        return nullptr;
    // The null parent keeps the schemas installed on the machine out of reach, so a lookup finds
    // only what the test wrote.
    return g_settings_schema_source_new_from_directory(dir.c_str(), nullptr, FALSE, nullptr);
}

// The schema has no path of its own, which makes it relocatable: one schema serves every
// application, and each GSettings object has to be given its path.
constexpr const char* notification_schema = R"(<schemalist>
  <schema id="org.gnome.desktop.notifications.application">
    <key name="enable" type="b"><default>true</default></key>
    <key name="show-banners" type="b"><default>true</default></key>
  </schema>
</schemalist>)";

// It has an "enable" key too, false by default, but under another schema id, so matching on the
// key name alone would wrongly report a block.
constexpr const char* other_schema = R"(<schemalist>
  <schema id="org.example.other" path="/org/example/other/">
    <key name="enable" type="b"><default>false</default></key>
  </schema>
</schemalist>)";

}  // namespace

TEST(DesktopNotificationSwitch, OnlyTheApplicationsEnableKeyBlocks) {
    // GIO picks its default backend once per process, so this has to come before the first
    // GSettings object. The memory backend keeps the values written below inside this process.
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    const auto root = std::filesystem::path(g_get_home_dir()) / "schemas";
    GSettingsSchemaSource* source = compiled_schemas(root / "gnome", notification_schema);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(desktop_blocks_notifications("com.talvor.desktop", source));

    GSettingsSchema* schema = g_settings_schema_source_lookup(
        source, "org.gnome.desktop.notifications.application", FALSE);
    ASSERT_NE(schema, nullptr);
    // The path carries the application id with its dots turned into dashes: com.talvor.desktop
    // becomes com-talvor-desktop. The null backend means the default one, chosen by the variable
    // above.
    GSettings* ours = g_settings_new_full(
        schema, nullptr, "/org/gnome/desktop/notifications/application/com-talvor-desktop/");
    GSettings* another = g_settings_new_full(
        schema, nullptr, "/org/gnome/desktop/notifications/application/org-example-app/");

    // Our own "enable" is still at its default of true here, so a block could only come from
    // reading the other application's path.
    g_settings_set_boolean(another, "enable", FALSE);
    EXPECT_FALSE(desktop_blocks_notifications("com.talvor.desktop", source));
    // Rows: "enable", "show-banners", blocked.
    struct Row {
        bool enable;
        bool banners;
        bool blocked;
    };
    // Blocked is the opposite of "enable" whatever the banners say. The last row turns "enable" on
    // again after two blocked rows, so an answer remembered from an earlier call would fail.
    for (const Row row : {Row{true, false, false}, Row{false, true, true}, Row{false, false, true},
                          Row{true, true, false}}) {
        g_settings_set_boolean(ours, "enable", row.enable);
        g_settings_set_boolean(ours, "show-banners", row.banners);
        EXPECT_EQ(desktop_blocks_notifications("com.talvor.desktop", source), row.blocked)
            << "enable " << row.enable << ", show-banners " << row.banners;
    }

    g_object_unref(ours);
    g_object_unref(another);
    g_settings_schema_unref(schema);
    g_settings_schema_source_unref(source);

    // A desktop without GNOME's schema blocks nothing (and does not abort).
    GSettingsSchemaSource* without = compiled_schemas(root / "other", other_schema);
    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(desktop_blocks_notifications("com.talvor.desktop", without));
    g_settings_schema_source_unref(without);
}

TEST(ToastHandle, RoundTripsAndRefusesWhatIsNotOne) {
    const ToastHandle handle{"5f1e0b0c9d8a7b6c5d4e3f2a1b0c9d8e", ":1.42", 17};
    EXPECT_EQ(encode_toast_handle(handle), "5f1e0b0c9d8a7b6c5d4e3f2a1b0c9d8e/:1.42/17");
    EXPECT_EQ(decode_toast_handle(encode_toast_handle(handle)), handle);
    // Each entry breaks one rule: too few parts, an empty part, or a number that is zero,
    // negative, not all digits or too large. 4294967296 is 2^32, one more than 32 unsigned bits
    // can hold.
    for (const char* bad : {"", "abc", "a/b", "/:1.2/3", "a//3", "a/:1.2/", "a/:1.2/0", "a/:1.2/x",
                            "a/:1.2/3x", "a/:1.2/-3", "a/:1.2/4294967296"}) {
        EXPECT_FALSE(decode_toast_handle(bad).has_value()) << bad;
    }
}
