// A stand-alone host of the GTK port for its end-to-end checks and benchmarks: it serves the
// embedded interface and answers a handful of probe commands in place of the framework, so the
// port's own behaviour can be driven through WebDriver without the rest of the program.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "context/web_assets.hpp"
#include "framework/context.hpp"
#include "framework/gtk/end_signals.hpp"
#include "framework/gtk/gtk_port.hpp"
#include "framework/runtime_script.hpp"

namespace fw = talvor::fw;

namespace {

// Runs one window and, where it can be made, a tray on a GTK port. The main function claims the
// single instance, creates the window, hands it to Host and attaches Host to the port, which then
// calls Host from its event loop. Commands from the page enter at ipc, pass an origin check and go
// to run, whose result is the answer. The window must be in place before the attach, because the
// callbacks use it unchecked.
constexpr const char* identifier = "com.talvor.desktop";
// Inline styles are allowed but inline scripts are not, so page code has to come from served
// files. Requests to the ipc sources are listed because 'self' does not cover them.
constexpr const char* policy =
    "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost https://app.talvor.example; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https://app.talvor.example "
    "https://*.images.talvor.example; script-src 'self'";

class Host final : public fw::PortEvents {
  public:
    explicit Host(std::shared_ptr<fw::Port> port) : port_(std::move(port)) {}

    // Set by main before attach and released after the loop ends; nearly every callback
    // dereferences it.
    std::unique_ptr<fw::PortWindow> window;
    // Stays null when the port could not create a tray, in which case the host runs on without
    // one.
    std::unique_ptr<fw::PortTray> tray;

    // Closing only hides the window, so the process and its page live on and show() can bring them
    // back.
    void window_event(const std::string&, fw::WindowEvent& event) override {
        if (event.kind == fw::WindowEvent::Kind::close_requested) {
            event.prevent_close();
            (void)window->hide();
        }
    }

    // The ids compared here are the ones main gives to create_tray; a change on one side needs the
    // same change on the other.
    void tray_menu(const fw::TrayMenuEvent& event) override {
        if (event.item_id == "open")
            show();
        if (event.item_id == "quit")
            port_->quit_event_loop(0);
    }

    // The argument travels as JSON text, so dump() adds the quotes and escapes: a"b is delivered
    // as "a\"b".
    void toast_activated(const std::string& argument) override {
        show();
        (void)window->deliver_event("toast-activated", fw::Json(argument).dump());
    }

    void second_instance(std::vector<std::string> argv, std::string cwd) override {
        (void)window->deliver_event("second-instance",
                                    fw::Json{{"argv", argv}, {"cwd", cwd}}.dump());
        show();
    }

    // Nothing to do, as the host keeps no state that depends on whether a tray host is present.
    void tray_host_changed(bool) override {}
    void end_requested(const fw::EndRequest&) override { port_->quit_event_loop(0); }
    void automation_ended() override { port_->quit_event_loop(0); }
    // Reloads whatever the reason for the end, so a check can carry on in the same window.
    void page_ended(const std::string&, fw::PageEnd) override { (void)window->reload_page(); }
    void page_progress(const std::string&) override {}
    // Only the reload choice keeps the host running; every other choice ends the loop with status
    // 0.
    void page_choice(const std::string&, fw::PageChoice choice) override {
        if (choice != fw::PageChoice::reload)
            port_->quit_event_loop(0);
        else
            (void)window->reload_page();
    }

    std::optional<fw::AssetResponse> serve(std::string_view path) override {
        return fw::serve_embedded(talvor::context::web_assets(), path, policy);
    }

    // Each request is answered exactly once: the early return keeps a refused one from reaching
    // run and being answered again.
    void ipc(fw::IpcRequest request) override {
        if (request.origin != fw::app_origin) {
            request.answer(std::unexpected(std::string("origin refused")));
            return;
        }
        request.answer(run(request));
    }

  private:
    // Restores, shows and then focuses. The results are dropped, so a step that fails does not
    // hold back the next one.
    void show() {
        (void)window->unminimize();
        (void)window->show();
        (void)window->set_focus();
    }

    // Tries the command names in turn, and the order matters: echo_size comes before everything,
    // byte bodies are settled next, and only then is the text parsed for the remaining commands.
    fw::CommandResult run(const fw::IpcRequest& request) {
        const auto& name = request.command;
        // Answered before any parsing, for JSON text and bytes alike: the bridge benchmark
        // measures the transport alone and compares both kinds of body on equal answers.
        if (name == "echo_size")
            return fw::Json(request.body.size());
        // Byte bodies stop here and never reach the JSON parser. For echo they return their
        // length, whereas a text echo returns the parsed object.
        if (request.bytes) {
            if (name == "echo")
                return fw::Json(request.body.size());
            return std::unexpected(std::string("bytes refused"));
        }
        // An empty body counts as {}. With exceptions turned off, malformed text yields a
        // discarded value, which is not an object, so it gets the same error as a valid array such
        // as [1].
        const auto args = request.body.empty() ? fw::Json::object()
                                               : fw::Json::parse(request.body, nullptr, false);
        if (!args.is_object())
            return std::unexpected(std::string("not an object"));
        // A missing key and a value that is not a string both read as the empty string.
        auto text = [&](const char* key) {
            return args.contains(key) && args[key].is_string() ? args[key].get<std::string>()
                                                               : std::string();
        };
        // Turns a port result into a command answer: its error is passed on, otherwise the given
        // value is returned. That value is computed by the caller before the error check, so it
        // must not depend on success.
        auto done = [](const auto& result, fw::Json value) -> fw::CommandResult {
            if (!result)
                return std::unexpected(result.error());
            return value;
        };
        if (name == "echo")
            return args;
        // The caller picks the error text: {"code":"X"} fails with X.
        if (name == "fail")
            return std::unexpected(text("code"));
        if (name == "label")
            return fw::Json(request.window_label);
        // A missing payload is delivered as the JSON text null.
        if (name == "emit") {
            return done(
                window->deliver_event(text("event"), args.value("payload", fw::Json()).dump()),
                nullptr);
        }
        if (name == "hide")
            return done(window->hide(), nullptr);
        if (name == "show") {
            show();
            return nullptr;
        }
        // A query that fails reads as false or 0 instead of failing the command. The inner and
        // monitor members are left out when there is no size or no monitor to report.
        if (name == "state") {
            auto size = window->inner_size();
            auto monitor = window->current_monitor();
            fw::Json state{{"visible", window->is_visible().value_or(false)},
                           {"minimized", window->is_minimized().value_or(false)},
                           {"maximized", window->is_maximized().value_or(false)},
                           {"active", window->is_active().value_or(false)},
                           {"modifier", port_->modifier_held()},
                           {"scale", window->scale_factor().value_or(0)}};
            if (size)
                state["inner"] = {size->width, size->height};
            if (monitor && *monitor)
                state["monitor"] = {(*monitor)->size.width, (*monitor)->size.height};
            return state;
        }
        if (name == "keys") {
            // The default is the letter A. The cast keeps the low 16 bits, so 65601 becomes 65,
            // the same key.
            const std::uint16_t key = static_cast<std::uint16_t>(args.value("key", 0x41));
            // Ctrl goes down first and up last, so the key's own press and release both happen
            // while it is held.
            const fw::KeyEvent keys[] = {{0x11, false}, {key, false}, {key, true}, {0x11, true}};
            return fw::Json(window->send_keys(keys));
        }
        if (name == "vault_get") {
            // Three outcomes: a failed lookup is an error, a key without an entry answers null,
            // and a stored text is returned as a string.
            auto found = port_->credential_get(identifier, text("key"));
            if (!found)
                return std::unexpected(std::string("VAULT_UNAVAILABLE"));
            return *found ? fw::Json(**found) : fw::Json(nullptr);
        }
        // A string value is stored, even an empty one; a missing, null or otherwise typed value
        // removes the entry.
        if (name == "vault_set") {
            auto result = args.contains("value") && args["value"].is_string()
                              ? port_->credential_set(identifier, text("key"), text("value"))
                              : port_->credential_remove(identifier, text("key"));
            if (!result)
                return std::unexpected(std::string("VAULT_UNAVAILABLE"));
            return nullptr;
        }
        // The second call supplies the value. Its value_or is needed because that argument is
        // evaluated even when the first call failed.
        if (name == "notification_allowed")
            return done(port_->notifications_allowed(),
                        port_->notifications_allowed().value_or(false));
        if (name == "toast") {
            return done(
                port_->show_toast({text("title"), text("body"), text("button"), text("argument")}),
                nullptr);
        }
        if (name == "withdraw_toasts")
            return done(port_->withdraw_toasts({}), nullptr);
        if (name == "badge") {
            // Only a non-negative whole number sets the badge: 3 passes 3, while -1, 2.5, null or
            // no count pass nullopt.
            const auto count = args.value("count", fw::Json());
            return done(window->set_badge_count(count.is_number_unsigned()
                                                    ? std::optional(count.get<std::uint64_t>())
                                                    : std::nullopt),
                        nullptr);
        }
        // The same flag that main looks for, so a start at login leaves the window hidden.
        if (name == "autostart_enable")
            return done(port_->autostart_enable({"--autostart"}), nullptr);
        if (name == "autostart_disable")
            return done(port_->autostart_disable(), nullptr);
        if (name == "autostart_is_enabled") {
            auto enabled = port_->autostart_is_enabled();
            return done(enabled, enabled.value_or(false));
        }
        if (name == "tray_tooltip")
            return done(tray->set_tooltip(text("tooltip")), nullptr);
        // Only asks the loop to end and then returns, so ipc still gets to answer this request.
        if (name == "quit") {
            port_->quit_event_loop(0);
            return nullptr;
        }
        return std::unexpected("Command " + name + " not found");
    }

    std::shared_ptr<fw::Port> port_;
};

}  // namespace

int main(int argc, char** argv) {
    fw::gtk::hold_end_signals();
    // The icon is 16 * 16 * 4 = 1024 bytes of one value, four for each pixel: a uniform, partly
    // transparent grey.
    auto port = fw::gtk::make_gtk_port(
        fw::gtk::GtkPortOptions{identifier, "Talvor", "0.1.128",
                                fw::RgbaImage{std::vector<std::uint8_t>(16 * 16 * 4, 0xC0), 16, 16},
                                fw::gtk::automation_requested(argc, argv)});

    std::vector<std::string> args(argv, argv + argc);
    char cwd[4096] = "/";
    // When the folder cannot be read, an empty string is handed over rather than the initial
    // slash.
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    // Claimed before any window or tray exists, so a start that does not get the claim leaves with
    // status 0 and shows nothing. A failed claim is an error and gives 1.
    auto claimed = port->claim_single_instance(identifier, args, cwd);
    if (!claimed) {
        std::fprintf(stderr, "port host: %s\n", claimed.error().c_str());
        return 1;
    }
    if (!*claimed)
        return 0;
    // A failed registration is reported but not fatal; the window works without it.
    if (auto ok = port->register_url_schemes({"talvor"}); !ok) {
        std::fprintf(stderr, "port host: %s\n", ok.error().c_str());
    }

    Host host(port);
    fw::WindowConfig config;
    config.title = "Talvor";
    config.width = 1100;
    config.height = 750;
    config.min_width = 860;
    config.min_height = 600;
    config.decorations = false;
    // Created hidden, so that an autostart never flashes a window; other starts show it further
    // down.
    config.visible = false;
    config.additional_browser_args =
        "--disable-background-timer-throttling --disable-renderer-backgrounding "
        "--disable-backgrounding-occluded-windows";
    auto window =
        port->create_window(config, {fw::runtime_script(true), "talvor://localhost/index.html"});
    if (!window) {
        std::fprintf(stderr, "port host: %s\n", window.error().c_str());
        return 1;
    }
    host.window = std::move(*window);
    // The port is handed the local host object, which stays alive until main returns, past the end
    // of the loop.
    port->attach(host);
    auto tray =
        port->create_tray({"talvor",
                           fw::RgbaImage{std::vector<std::uint8_t>(32 * 32 * 4, 0x80), 32, 32},
                           "Talvor",
                           "",
                           {{"open", "Open Talvor", true}, {"quit", "Quit", true}}});
    if (tray)
        host.tray = std::move(*tray);
    bool autostart = false;
    for (const auto& arg : args)
        autostart = autostart || arg == "--autostart";
    if (!autostart) {
        (void)host.window->show();
        (void)host.window->set_focus();
    }
    const int status = port->run_event_loop();
    // The tray and window are released here in a fixed order, while the local pointer still keeps
    // the port alive.
    host.tray.reset();
    host.window.reset();
    return status;
}
