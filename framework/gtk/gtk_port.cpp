// The GTK port: event loop, windows, tray, toasts, credentials, entries and single instance.
#include "framework/gtk/gtk_port.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "framework/gtk/activation_token.hpp"
#include "framework/gtk/default_handler.hpp"
#include "framework/gtk/desktop_entries.hpp"
#include "framework/gtk/end_signals.hpp"
#include "framework/gtk/glib_util.hpp"
#include "framework/gtk/keys.hpp"
#include "framework/gtk/launcher_entry.hpp"
#include "framework/gtk/secret_store.hpp"
#include "framework/gtk/session_client.hpp"
#include "framework/gtk/single_instance.hpp"
#include "framework/gtk/stopped_children.hpp"
#include "framework/gtk/toasts.hpp"
#include "framework/gtk/tray_host.hpp"
#include "framework/gtk/tray_icon.hpp"
#include "framework/gtk/web_engine.hpp"
#include "framework/gtk/web_window.hpp"
#include "framework/gtk/xdg_paths.hpp"

namespace talvor::fw::gtk {

namespace {

// Windows and the web context exist before the framework attaches; they report through this
// relay, which holds calls back until it has somewhere to send them.
class EventsRelay final : public PortEvents {
  public:
    // The pointer is borrowed, so events has to outlive whatever reports through the relay. A
    // report made before this call is dropped, not queued for later.
    void attach(PortEvents& events) { target_ = &events; }

    void window_event(const std::string& label, WindowEvent& event) override {
        if (target_)
            target_->window_event(label, event);
    }
    void ipc(IpcRequest request) override {
        if (target_) {
            target_->ipc(std::move(request));
        } else if (request.answer) {
            // A request that carries an answer is refused rather than dropped, so whoever waits
            // for the answer gets an error instead of silence.
            request.answer(std::unexpected(std::string("The application is starting")));
        }
    }
    void tray_menu(const TrayMenuEvent& event) override {
        if (target_)
            target_->tray_menu(event);
    }
    void toast_activated(const std::string& argument) override {
        if (target_)
            target_->toast_activated(argument);
    }
    void second_instance(std::vector<std::string> argv, std::string cwd) override {
        if (target_)
            target_->second_instance(std::move(argv), std::move(cwd));
    }
    void tray_host_changed(bool present) override {
        if (target_)
            target_->tray_host_changed(present);
    }
    void automation_ended() override {
        if (target_)
            target_->automation_ended();
    }
    void page_ended(const std::string& label, PageEnd why) override {
        if (target_)
            target_->page_ended(label, why);
    }
    void page_choice(const std::string& label, PageChoice choice) override {
        if (target_)
            target_->page_choice(label, choice);
    }
    void end_requested(const EndRequest& request) override {
        if (target_)
            target_->end_requested(request);
    }
    void page_progress(const std::string& label) override {
        if (target_)
            target_->page_progress(label);
    }
    std::optional<AssetResponse> serve(std::string_view path) override {
        return target_ ? target_->serve(path) : std::nullopt;
    }

  private:
    PortEvents* target_ = nullptr;
};

// open_url passes the address as a program's argument, where a leading dash would read as an
// option: "--help" is refused by the second test. g_uri_is_valid wants an absolute address, so
// "example.org/a" fails for want of a scheme.
bool valid_url(const std::string& url) {
    return !url.empty() && url[0] != '-' && g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr);
}

// One object serves the whole run. GTK, the web engine and the toasts are set up at first need,
// while attach() sets up what listens to the session and to signals. Reports from all of them go
// through relay_, and requests to end meet in end().
class GtkPort final : public Port {
  public:
    // The launcher knows the program by the desktop entry register_url_schemes writes.
    explicit GtkPort(GtkPortOptions options)
        : options_(std::move(options)),
          launcher_(launcher_app_uri(options_.identifier + ".desktop"), session_bus_address()) {
        // The port is made before the program starts its threads.
        prepare_web_process_environment();
        // The session's id for this start is this process's alone: a program it starts must
        // not take it for its own.
        if (const char* id = g_getenv("DESKTOP_AUTOSTART_ID")) {
            // Copied before the variable is unset, because the string g_getenv returns belongs to
            // the environment and may be gone after that.
            startup_id_ = id;
            g_unsetenv("DESKTOP_AUTOSTART_ID");
        }
    }

    ~GtkPort() override {
        // These objects hold callbacks that capture this port, so they go first, while relay_ and
        // the other members those callbacks use still exist.
        end_signals_.reset();
        session_.reset();
        tray_host_.reset();
        instance_.reset();
        toasts_.reset();
        if (loop_)
            g_main_loop_unref(loop_);
    }

    void attach(PortEvents& events) override {
        relay_.attach(events);
        GError* raw = nullptr;
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
        // The error is taken over only to be freed. Without a session bus attach() carries on, and
        // the tray watcher and session client below are given a null connection.
        GErrorPtr error(raw);
        tray_host_ = std::make_unique<TrayHostWatcher>(
            bus.get(), [this](bool present) { relay_.tray_host_changed(present); });
        session_ = std::make_unique<SessionClient>(
            bus.get(), options_.identifier, startup_id_, [this](bool stop) {
                // The session's request takes the same path as a signal, as a batch of one. It is
                // stamped here, whereas a signal keeps the time it came.
                const EndRequest request{.reason = ExitReason::session, .stop = stop, .at = now()};
                end(std::span(&request, 1));
            });
        end_signals_ = std::make_unique<EndSignalWatch>(
            [this](std::span<const int> signals, std::int64_t came_us) {
                // The time they came, on the clock of now(), however busy the loop was since.
                const auto at = std::chrono::milliseconds(came_us / 1000);
                // Signals gathered while the loop was busy become one request each, but go to
                // end() together, so that the display is synchronised once for the batch. A signal
                // that came at 2,500,900 microseconds is stamped 2500 ms.
                std::vector<EndRequest> requests;
                for (const int signal : signals)
                    requests.push_back({.reason = ExitReason::signal, .signal = signal, .at = at});
                end(requests);
            });
    }

    bool tray_host_present() override { return tray_host_ && tray_host_->present(); }

    int run_event_loop() override {
        // A quit asked for before the loop exists finds loop_ null and can stop nothing. The flag
        // remembers it, and the loop is then never entered.
        if (!quit_requested_.load()) {
            loop_ = g_main_loop_new(nullptr, FALSE);
            g_main_loop_run(loop_);
        }
        // From here post() and post_after() answer false, so callers learn that their task will
        // not run instead of queueing it on a loop nobody runs.
        ended_.store(true);
        // Nothing of the program may be left behind stopped, waiting for a peer that is gone:
        // continued before a signal may end the process, which could otherwise come first.
        (void)continue_stopped_descendants(getpid());
        // Nothing reads the signals from here on; one more must not wait for what is left to do.
        end_signals_.reset();
        end_signals_end_process(status_.load());
        return status_.load();
    }

    void quit_event_loop(int status) override {
        // The status is stored before the flag, so that a thread which sees quit_requested_ set
        // also sees the status that belongs to it.
        status_.store(status);
        quit_requested_.store(true);
        // The session client is told only from the thread that owns the default main context. A
        // quit from another thread skips this step and just stops the loop.
        if (session_ && g_main_context_is_owner(g_main_context_default()))
            session_->leaving();
        if (loop_)
            g_main_loop_quit(loop_);
    }

    bool post(std::move_only_function<void()> task) override {
        if (ended_.load())
            return false;
        // The deferred variant is used so that the task never runs inside post(), even when the
        // caller is on the loop's thread. True means queued: a task still waiting when the loop
        // stops may not run.
        post_to_main_later(std::move(task));
        return true;
    }

    bool post_after(std::chrono::milliseconds delay,
                    std::move_only_function<void()> task) override {
        if (ended_.load())
            return false;
        // The floor of 1 keeps this a real timer, as 0 would select the idle source. It also
        // guards the cast: -5 becomes 1, where unsigned would wrap it to about 49 days. 250 stays
        // 250.
        post_to_main_after(static_cast<unsigned>(std::max<std::int64_t>(1, delay.count())),
                           std::move(task));
        return true;
    }

    std::chrono::milliseconds now() const override {
        // The monotonic clock counts in microseconds and is not moved by changes to the wall
        // clock; 1,234,567 becomes 1234 ms. Request times from the signal watch are compared on
        // this scale, so both must keep the same clock.
        return std::chrono::milliseconds(g_get_monotonic_time() / 1000);
    }

    void terminate_process(int status) override {
        (void)continue_stopped_descendants(getpid());
        // _Exit runs no destructors and no atexit handlers, so ~GtkPort does not happen on this
        // path. That is why stopped descendants are continued explicitly just before.
        std::_Exit(status);
    }

    PortResult<std::unique_ptr<PortWindow>> create_window(const WindowConfig& config,
                                                          const WebViewSetup& setup) override {
        if (auto ok = ensure_gtk(); !ok)
            return std::unexpected(ok.error());
        // The engine is made with the first window, after GTK is up, and shared by the later ones.
        // If GTK fails to start, no engine is left behind and a later call can try again.
        if (!engine_) {
            engine_ = std::make_unique<WebEngine>(
                relay_, WebEngineOptions{app_data_dir(options_.identifier),
                                         app_cache_dir(options_.identifier), options_.product_name,
                                         options_.version, options_.automation});
        }
        // The window is handed a pointer to launcher_, a member of this port, so the port has to
        // outlive any window that keeps it.
        return std::unique_ptr<PortWindow>(std::make_unique<WebWindow>(
            relay_, *engine_, config, setup, options_.window_icon, &launcher_));
    }

    PortResult<std::unique_ptr<PortTray>> create_tray(const TraySpec& spec) override {
        if (auto ok = ensure_gtk(); !ok)
            return std::unexpected(ok.error());
        const auto dir = instance_dir(options_.identifier) / "tray";
        // The directory has to be there before the tray is created in it; a failure here is
        // reported as the tray's own.
        if (auto ok = ensure_private_dir(dir); !ok)
            return std::unexpected(ok.error());
        return IndicatorTray::create(relay_, spec, dir);
    }

    PortResult<bool> notifications_allowed() override { return toasts().allowed(); }
    PortResult<bool> toast_actions_available() override { return toasts().actions_available(); }
    PortResult<std::string> show_toast(const Toast& toast) override { return toasts().show(toast); }
    PortResult<> withdraw_toasts(const std::vector<std::string>& handles) override {
        // Nothing was shown in this run when libnotify was never needed.
        if (!toasts_ && handles.empty())
            return {};
        // Handles given while toasts_ is still unset did not come from this port's show_toast. The
        // toast service is then built just to withdraw them.
        return toasts().withdraw(handles);
    }

    PortResult<> open_notification_settings() override {
        // Desktops keep the page in their own settings program; none has a common address.
        const std::vector<std::vector<const char*>> candidates{
            {"gnome-control-center", "notifications"},
            {"systemsettings", "kcm_notifications"},
            {"xfce4-notifyd-config"},
        };
        // The first program that is both found on PATH and started wins. One that is missing, or
        // that fails to start, only moves the search on to the next.
        for (const auto& candidate : candidates) {
            GCharPtr program(g_find_program_in_path(candidate[0]));
            if (!program)
                continue;
            // The full path goes first because g_spawn_async does not search PATH with these
            // flags. For the second candidate the vector holds the path of systemsettings,
            // "kcm_notifications" and the closing null that the call needs.
            std::vector<gchar*> argv{program.get()};
            for (std::size_t i = 1; i < candidate.size(); ++i) {
                argv.push_back(const_cast<gchar*>(candidate[i]));
            }
            argv.push_back(nullptr);
            GError* raw = nullptr;
            // restore_end_signals is the child set-up function, run in the new process before the
            // program replaces it, so it does not touch this process.
            if (g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, restore_end_signals,
                              nullptr, nullptr, &raw)) {
                // Success means that the program was started, not that it showed the page.
                return {};
            }
            GErrorPtr error(raw);
        }
        return std::unexpected("no notification settings on this desktop");
    }

    PortResult<std::optional<std::string>> credential_get(const std::string& service,
                                                          const std::string& user) override {
        return secret_lookup(service, user);
    }
    PortResult<> credential_set(const std::string& service, const std::string& user,
                                const std::string& secret) override {
        return secret_store(service, user, secret);
    }
    PortResult<> credential_remove(const std::string& service, const std::string& user) override {
        return secret_clear(service, user);
    }

    PortResult<> autostart_enable(const std::vector<std::string>& args) override {
        auto program = current_program();
        if (!program)
            return std::unexpected(program.error());
        return write_autostart_entry(names(), *program, args);
    }
    PortResult<> autostart_disable() override {
        return remove_autostart_entry(options_.identifier);
    }
    PortResult<bool> autostart_is_enabled() override {
        return autostart_entry_enabled(options_.identifier);
    }

    PortResult<> open_url(const std::string& url, const std::optional<std::string>& with) override {
        // Checked before the two ways part, so neither the default handler nor a named program is
        // given an address that fails valid_url.
        if (!valid_url(url))
            return std::unexpected("not an address");
        GError* raw = nullptr;
        if (!with) {
            if (launch_default_handler(url, &raw))
                return {};
            GErrorPtr error(raw);
            return std::unexpected(std::string("cannot open the address: ") +
                                   (error ? error->message : "unknown error"));
        }
        // A named program is looked up on PATH and given the address as its one argument;
        // no shell sees either.
        GCharPtr program(g_find_program_in_path(with->c_str()));
        if (!program)
            return std::unexpected("no program named " + *with);
        gchar* argv[] = {program.get(), const_cast<gchar*>(url.c_str()), nullptr};
        // No process id is asked for and the flag that leaves reaping to the caller is not set, so
        // GLib sees to the child's end and nothing has to wait for it here.
        if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, restore_end_signals, nullptr,
                          nullptr, &raw)) {
            return {};
        }
        GErrorPtr error(raw);
        return std::unexpected(std::string("cannot start ") + *with + ": " +
                               (error ? error->message : "unknown error"));
    }

    bool modifier_held() override {
        // Before GTK is set up there is no display to ask, and this call does not start GTK for
        // the question: the answer is then simply no.
        if (!gtk_ready_)
            return false;
        return keyboard_modifier_held(gdk_display_get_default());
    }

    PortResult<bool> claim_single_instance(const std::string& identifier,
                                           const std::vector<std::string>& argv,
                                           const std::string& cwd) override {
        // Held locally until the claim succeeds. On every other outcome it is destroyed on return,
        // so instance_ is set only in the process that holds the claim.
        auto instance = std::make_unique<SingleInstance>();
        HandOver mine{argv, cwd, launch_activation_token()};
        InstanceWait waiting;
        // A start asked to end while it waits (the session that ends the other one ends it
        // too) does not begin.
        waiting.give_up = end_signal_pending;
        waiting.on_wait = [this] {
            std::fprintf(stderr, "%s is ending; this start waits for it to end\n",
                         options_.product_name.c_str());
        };
        auto outcome = instance->claim(
            identifier, mine,
            [this](HandOver hand_over) {
                // The token is offered before the event goes out, so that a window raised while
                // the event is handled can use it. Whatever is left unused is finished after the
                // event, so these three steps must keep their order.
                if (hand_over.activation_token)
                    offer_activation_token(std::move(*hand_over.activation_token));
                relay_.second_instance(std::move(hand_over.argv), std::move(hand_over.cwd));
                // A start that did not bring the window up (at log-in, say) still ends the
                // desktop's start-up feedback.
                finish_unused_activation();
            },
            waiting);
        if (!outcome)
            return std::unexpected(outcome.error());
        if (*outcome == SingleInstance::Outcome::withdrawn) {
            std::fprintf(stderr, "%s: this start was asked to end while it waited; it ends\n",
                         options_.product_name.c_str());
        }
        // An outcome other than claimed answers false, a withdrawn start included. An error is
        // kept apart and returned as unexpected above, so false does not mean that the claim
        // failed.
        if (*outcome != SingleInstance::Outcome::claimed)
            return false;
        instance_ = std::move(instance);
        return true;
    }

    void ending() override {
        // Only hand-overs are refused here. The claim object itself stays until the destructor
        // resets it.
        if (instance_)
            instance_->refuse_hand_overs();
    }

    PortResult<> register_url_schemes(const std::vector<std::string>& schemes) override {
        auto program = current_program();
        if (!program)
            return std::unexpected(program.error());
        return write_scheme_handler_entry(names(), *program, schemes);
    }

    void show_startup_failure(const std::string& title, const std::string& text) override {
        if (!ensure_gtk())
            return;
        // Both texts pass through "%s", so a percent sign in a title or message is shown as it is
        // and not read as a format.
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                   GTK_BUTTONS_CLOSE, "%s", title.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), options_.product_name.c_str());
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        // gtk_dialog_run spins a main loop of its own, in which a request to end can arrive.
        // Setting the pointer first lets end() find the dialog and close it.
        startup_failure_ = GTK_DIALOG(dialog);
        gtk_dialog_run(GTK_DIALOG(dialog));
        // Cleared before the widget is destroyed, so that end() can never answer a dialog that no
        // longer exists.
        startup_failure_ = nullptr;
        gtk_widget_destroy(dialog);
    }

  private:
    // The program is asked to end from outside. The keys the person typed before it, which the
    // display may still hold or GDK may not have handed on yet, reach the window first: the
    // request waits behind the display's events. Over the message of a start that failed there
    // is nothing to save: the message goes, and with it the program.
    void end(std::span<const EndRequest> requests) {
        if (startup_failure_) {
            // The response makes gtk_dialog_run return in show_startup_failure, which then
            // destroys the dialog. The requests themselves are not passed on.
            gtk_dialog_response(startup_failure_, GTK_RESPONSE_CLOSE);
            return;
        }
        if (GdkDisplay* display = gtk_ready_ ? gdk_display_get_default() : nullptr)
            gdk_display_sync(display);
        for (const EndRequest& request : requests) {
            // With no delay this is an idle source, and G_PRIORITY_LOW places it behind GDK's
            // events, which run at the default priority. The request is captured by value, because
            // the span may point at a local of the caller that is gone by then.
            post_to_main_after(
                0, [this, request] { relay_.end_requested(request); }, G_PRIORITY_LOW);
        }
    }

    PortResult<> ensure_gtk() {
        if (gtk_ready_)
            return {};
        // Unlike gtk_init, the check returns false without a display instead of ending the
        // process. The failure is not remembered, so each later call tries again until one
        // succeeds.
        if (!gtk_init_check(nullptr, nullptr)) {
            return std::unexpected("no display: set DISPLAY or WAYLAND_DISPLAY");
        }
        gtk_ready_ = true;
        return {};
    }

    EntryNames names() const { return {options_.identifier, options_.product_name}; }

    Toasts& toasts() {
        if (!toasts_) {
            toasts_ = std::make_unique<Toasts>(
                options_.product_name, options_.identifier,
                [this](const std::string& argument, std::optional<std::string> token) {
                    // As with a second start, the token has to be offered before the activation is
                    // reported, or a window raised in answer would come too early to use it.
                    if (token)
                        offer_activation_token(std::move(*token));
                    relay_.toast_activated(argument);
                });
        }
        return *toasts_;
    }

    // Declaration order matters here: launcher_ is built from options_.identifier, so options_
    // must stay above it. Members are destroyed in reverse, which lets engine_ go before the
    // relay_ it was made with.
    GtkPortOptions options_;
    EventsRelay relay_;
    bool gtk_ready_ = false;
    std::unique_ptr<WebEngine> engine_;
    std::unique_ptr<Toasts> toasts_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<TrayHostWatcher> tray_host_;
    std::unique_ptr<SessionClient> session_;
    std::string startup_id_;
    std::unique_ptr<EndSignalWatch> end_signals_;
    GtkDialog* startup_failure_ = nullptr;  // while the message of a failed start shows
    LauncherEntry launcher_;
    GMainLoop* loop_ = nullptr;
    // These three are atomic because posting and quitting may come from threads other than the one
    // that runs the loop.
    std::atomic<bool> quit_requested_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> status_{0};
};

}  // namespace

std::shared_ptr<Port> make_gtk_port(GtkPortOptions options) {
    return std::make_shared<GtkPort>(std::move(options));
}

std::shared_ptr<Port> make_gtk_port(const Context& context, int argc, char** argv) {
    // The fields are filled by position, so this list must follow the order of GtkPortOptions. The
    // first three are all names or versions as text, and swapping two would still compile.
    return make_gtk_port(GtkPortOptions{context.identity.identifier, context.identity.product_name,
                                        context.identity.version, context.icon,
                                        automation_requested(argc, argv)});
}

}  // namespace talvor::fw::gtk
