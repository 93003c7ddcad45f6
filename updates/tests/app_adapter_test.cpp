// The update seam over a real App on the headless port: commands answered from runtime tasks,
// events to the page, folders from the App's path resolver, Database looked up when needed.
#include "framework/args.hpp"
#include "framework/command_table.hpp"
#include "framework/headless/harness.hpp"
#include "update_fixture.hpp"

namespace talvor::updates::testing {
namespace {

class AppAdapterTest : public UpdateTest {
  protected:
    // The dispatcher's rows as the core is to write them: every update body on the runtime.
    static bool handler(fw::App& app, fw::Invocation& inv) {
        const auto name = inv.command();
        if (!name.starts_with("desktop_update_"))
            return false;
        std::optional<bool> enabled;
        if (name == "desktop_update_automatic") {
            auto arg = fw::arg_bool(inv, "enabled");
            if (!arg) {
                inv.reject(arg.error());
                return true;
            }
            enabled = *arg;
        }
        auto update_app = make_update_app(app, {});
        (void)app.spawn([update_app, name, enabled, inv = std::move(inv)]() mutable {
            if (name == "desktop_update_status")
                fw::answer_with(inv, desktop_update_status(update_app));
            if (name == "desktop_update_automatic") {
                fw::answer_with(inv, desktop_update_automatic(update_app, *enabled));
            }
            if (name == "desktop_update_check")
                fw::answer_with(inv, desktop_update_check(update_app));
        });
        return true;
    }
};

TEST_F(AppAdapterTest, CommandsAnswerAndAnnounceThroughTheApp) {
    fw::Builder builder;
    builder.manage<UpdateState>().invoke_handler(handler).setup([this](fw::App& app) {
        auto connection = store::open_local_store(data_dir_ / "store");
        if (!connection)
            return std::expected<void, std::string>(std::unexpected(connection.error()));
        app.manage<store::Database>(std::move(*connection));
        return std::expected<void, std::string>();
    });
    fw::headless::HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start());

    auto s = h.await(h.invoke("desktop_update_automatic", R"({"enabled":false})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ((*s)["automatic"], false);
    EXPECT_EQ((*s)["runningVersion"], "0.1.128");
    const auto file = cache_dir_ / "com.talvor.test" / "updates-v1" / "status.json";
    EXPECT_EQ(fw::Json::parse(read_file(file))["automatic"], false);

    auto pending = h.invoke("desktop_update_status");
    s = h.await(pending);
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["sequence"], 3);
    EXPECT_TRUE(pending.json_text().value_or("").starts_with(R"({"sequence":3,"runningVersion":)"))
        << "the members go out in the status's own order";
    h.run_until_idle();
    const auto sent = h.emitted("desktop-update-state");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.back().window, "main");
    EXPECT_EQ(sent.back().payload, *s);

    // The test context configures no updater: the check records that it cannot run.
    s = h.await(h.invoke("desktop_update_check"));
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["error"], "UPDATE_UNAVAILABLE");
    EXPECT_EQ(h.await(h.invoke("desktop_update_automatic", R"({"enabled":"no"})"))
                  .error()
                  .rfind("invalid args `enabled` for command `desktop_update_automatic`", 0),
              0u);
}

// The install's exit steps on a real App: an installer that cannot start leaves the commands
// served, the tray and the window in place.
TEST_F(AppAdapterTest, AnInstallerThatCannotStartLeavesTheProgramServing) {
    fw::Builder builder;
    builder.manage<UpdateState>().invoke_handler(handler).setup(
        [](fw::App& app) -> std::expected<void, std::string> {
            std::vector<fw::MenuItem> menu{{"quit", "Quit", true}};
            fw::TrayIconSpec tray{"talvor", *app.default_window_icon(), "Talvor", "", menu,
                                  nullptr};
            if (auto made = app.create_tray(std::move(tray)); !made)
                return std::unexpected(made.error());
            return {};
        });
    fw::headless::HeadlessHarness h(std::move(builder));
    ASSERT_TRUE(h.start());
    // The fixture's folders, store and staged package, with the App's own exit steps.
    auto install = [&] {
        UpdateApp a = app();
        a.exit_steps =
            make_update_app(h.app(),
                            {.before_installer_start = nullptr,
                             .before_update_exit = [app = h.app()] { app.cleanup_before_exit(); }})
                .exit_steps;
        auto s = desktop_update_install(a);
        EXPECT_TRUE(s) << (s ? "" : s.error());
        return s ? fw::Json(*s) : fw::Json();
    };

    stage("1.5.0", "not a program the system can start");
    EXPECT_EQ(install()["error"], "UPDATE_INSTALL_FAILED");
    EXPECT_FALSE(exit_status());
    EXPECT_TRUE(h.call("plugin:app|version").has_value()) << "commands are still served";
    EXPECT_FALSE(h.port().tray("talvor")->removed);
    EXPECT_TRUE(h.app().window("main")->show());
    h.run_until_idle();
    EXPECT_TRUE(h.port().window("main")->visible);
}

TEST_F(AppAdapterTest, WithoutManagedStateTheCommandsAreUnavailable) {
    fw::headless::HeadlessHarness h;
    ASSERT_TRUE(h.start());
    auto update_app = make_update_app(h.app(), {});
    EXPECT_EQ(desktop_update_status(update_app).error(), "UPDATE_UNAVAILABLE");
    spawn_update_cycle(update_app);  // nothing to run against; must not crash
}

}  // namespace
}  // namespace talvor::updates::testing
