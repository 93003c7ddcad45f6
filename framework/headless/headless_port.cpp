// The headless port: records what the framework asks of the desktop and runs posted closures
// only when a test drives the loop.
#include "framework/headless/headless_port.hpp"

#include <algorithm>
#include <condition_variable>
#include <utility>

namespace talvor::fw::headless {

// Shared between the port, its window and tray handles and the closures waiting in the queue, each
// through a shared_ptr, so a handle that outlives the port still finds its record. The mutex is
// not recursive: code holding it must not call a port method or run a posted closure. Where the
// desktop's mutex is needed as well, that one is taken first.
struct HeadlessPort::State {
    mutable std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::move_only_function<void()>> queue;
    // Virtual time, moved by advance_clock alone. Timers are keyed by the moment they fall due on
    // this clock, so a test decides when a delay has passed.
    std::chrono::milliseconds clock{0};
    std::multimap<std::chrono::milliseconds, std::move_only_function<void()>> timers;
    bool session_end_asked = false;
    std::string farewell;
    bool ended = false;
    std::optional<int> quit_status;
    std::optional<int> terminated_status;
    // Not owned. Until attach sets it, the posted closures run but report to nobody, which is why
    // each of them tests the pointer.
    PortEvents* events = nullptr;

    std::map<std::string, WindowRecord> windows;
    std::map<std::string, TrayRecord> trays;
    std::vector<std::tuple<std::string, std::string, Json>> delivered;
    std::vector<Toast> toasts;
    std::vector<std::string> toast_handles, withdrawn_handles;
    bool toast_actions = true;
    bool tray_host = true;
    std::optional<std::string> launch_token;
    // A token handed over (or given with a toast's click) that the next present uses.
    std::optional<std::string> pending_token;
    bool notifications_allowed = true;
    std::optional<std::string> allowed_error, toast_error, settings_error, withdraw_error;
    std::size_t settings_opened = 0;
    std::size_t toasts_withdrawn = 0;
    bool modifier_held = false;
    std::map<CredentialKey, std::string> credentials;
    std::set<std::string> refused_credentials;
    std::shared_future<void> credentials_held;
    std::optional<std::size_t> secret_limit;
    std::optional<std::vector<std::string>> autostart;
    std::optional<std::string> autostart_error;
    std::vector<std::pair<std::string, std::optional<std::string>>> opened;
    std::optional<std::string> open_error, tray_error, window_error;
    std::vector<std::string> schemes;
    std::vector<std::pair<std::string, std::string>> startup_failures;

    std::shared_ptr<HeadlessDesktop> desktop;
    std::shared_ptr<HeadlessDesktop::Instance> instance;
    bool waiting_for_instance = false;
    bool end_asked = false;  // a signal or the session asked this program to end

    // Puts a closure at the end of the queue from whichever thread calls. Once the loop has ended
    // it answers false and the closure is not kept. The waiting loop is woken after the lock is
    // released, so it can take the mutex straight away.
    bool post(std::move_only_function<void()> task) {
        {
            std::lock_guard lock(mutex);
            if (ended)
                return false;
            queue.push_back(std::move(task));
        }
        posted.notify_all();
        return true;
    }
};

namespace {

using State = HeadlessPort::State;

PortResult<> failure(std::string_view what) {
    return std::unexpected(std::string(what) + " failed");
}

// A handle without window state of its own: each call looks up the record under its label in the
// shared state. The record stays in the map after destroy, so a test can still inspect a window
// that is gone.
class HeadlessWindow final : public PortWindow {
  public:
    HeadlessWindow(std::shared_ptr<State> state, std::string label)
        : state_(std::move(state)), label_(std::move(label)) {}

    PortResult<> show() override {
        return change("show", [](WindowRecord& w) { w.visible = true; });
    }
    PortResult<> hide() override {
        return change("hide", [](WindowRecord& w) {
            w.visible = false;
            w.focused = false;
        });
    }
    PortResult<> minimize() override {
        return change("minimize", [](WindowRecord& w) {
            w.minimized = true;
            w.focused = false;
        });
    }
    PortResult<> unminimize() override {
        return change("unminimize", [](WindowRecord& w) { w.minimized = false; });
    }
    PortResult<> maximize() override {
        return change("maximize", [](WindowRecord& w) {
            w.maximized = true;
            w.minimized = false;
        });
    }
    PortResult<> unmaximize() override {
        return change("unmaximize", [](WindowRecord& w) { w.maximized = false; });
    }
    PortResult<> set_focus() override {
        // The closure runs inside change with the mutex held, so it may touch pending_token
        // directly and a raw pointer lives long enough. The exchange spends the token: a second
        // set_focus without a new token records none. If the call fails, the token stays for the
        // next attempt.
        return change("set_focus", [state = state_.get()](WindowRecord& w) {
            w.focused = true;
            w.activation_token = std::exchange(state->pending_token, std::nullopt);
        });
    }
    PortResult<> center() override {
        return change("center", [](WindowRecord&) {});
    }
    PortResult<> start_dragging() override {
        return change("start_dragging", [](WindowRecord&) {});
    }
    PortResult<> set_outer_size(PhysicalSize size) override {
        return change("set_outer_size", [size](WindowRecord& w) {
            // The record keeps the inner size, so the frame is taken off: an outer 1116 x 789 with
            // a frame of 16 x 39 gives 1100 x 750. A side no longer than its frame becomes 0
            // instead of going below it.
            w.inner_size = {size.width > w.frame.width ? size.width - w.frame.width : 0,
                            size.height > w.frame.height ? size.height - w.frame.height : 0};
        });
    }
    // The record changes at once, but the owner hears of it later through the loop, so no handler
    // runs inside this call. The closure copies the state pointer and the label because the handle
    // may be deleted before it runs.
    void destroy() override {
        (void)change("destroy", [](WindowRecord& w) {
            w.visible = false;
            w.focused = false;
            w.destroyed = true;
        });
        (void)state_->post([state = state_, label = label_] {
            WindowEvent event{WindowEvent::Kind::destroyed};
            if (state->events)
                state->events->window_event(label, event);
        });
    }

    PortResult<bool> is_visible() override {
        return query<bool>("is_visible", [](WindowRecord& w) { return w.visible; });
    }
    PortResult<bool> is_minimized() override {
        return query<bool>("is_minimized", [](WindowRecord& w) { return w.minimized; });
    }
    PortResult<bool> is_maximized() override {
        return query<bool>("is_maximized", [](WindowRecord& w) { return w.maximized; });
    }
    PortResult<bool> is_focused() override {
        return query<bool>("is_focused", [](WindowRecord& w) { return w.focused; });
    }
    PortResult<bool> is_active() override {
        return query<bool>("is_active", [](WindowRecord& w) {
            // A foreground value set by a test wins over everything else. Without one the window
            // counts as active when it is visible, focused and not minimized, so a focused window
            // that is then hidden answers false.
            return w.foreground.value_or(w.visible && w.focused && !w.minimized);
        });
    }
    PortResult<PhysicalSize> inner_size() override {
        return query<PhysicalSize>("inner_size", [](WindowRecord& w) { return w.inner_size; });
    }
    PortResult<double> scale_factor() override {
        return query<double>("scale_factor", [](WindowRecord& w) { return w.scale_factor; });
    }
    PortResult<std::optional<Monitor>> current_monitor() override {
        return query<std::optional<Monitor>>("current_monitor",
                                             [](WindowRecord& w) { return w.monitor; });
    }
    PortResult<FrameSize> outer_frame() override {
        return query<FrameSize>("outer_frame", [](WindowRecord& w) { return w.frame; });
    }
    PortResult<> set_overlay_icon(const std::optional<RgbaImage>& icon) override {
        return change("set_overlay_icon", [&icon](WindowRecord& w) { w.overlay = icon; });
    }
    PortResult<> set_badge_count(std::optional<std::uint64_t> count) override {
        return change("set_badge_count", [count](WindowRecord& w) { w.badge_count = count; });
    }
    PortResult<> evaluate_script(const std::string& script) override {
        return change("evaluate_script",
                      [&script](WindowRecord& w) { w.scripts.push_back(script); });
    }
    PortResult<> deliver_event(const std::string& event, const std::string& payload) override {
        // With exceptions switched off, text that is not JSON yields a discarded value instead of
        // throwing.
        Json value = Json::parse(payload, nullptr, false);
        auto done =
            change("deliver_event", [&](WindowRecord& w) { w.events.emplace_back(event, value); });
        // change has released the mutex by now, so it can be taken again here. The port-wide list
        // gets an entry only when the window accepted the event, which keeps failed deliveries out
        // of delivered_events.
        if (done) {
            std::lock_guard lock(state_->mutex);
            state_->delivered.emplace_back(label_, event, value);
        }
        return done;
    }
    // While input is still on its way to the page, the event is held in the record and success is
    // answered although the page has not had it yet; input_reached_page delivers it later.
    // Otherwise it goes out at once. The lock's scope closes before deliver_event, which takes the
    // same mutex and would block for good.
    PortResult<> deliver_event_after_input(const std::string& event,
                                           const std::string& payload) override {
        {
            std::lock_guard lock(state_->mutex);
            auto& w = state_->windows.at(label_);
            if (!w.destroyed && w.input_on_its_way) {
                w.calls.emplace_back("deliver_event_after_input");
                w.events_after_input.emplace_back(event, Json::parse(payload, nullptr, false));
                return {};
            }
        }
        return deliver_event(event, payload);
    }
    // Takes keys from the front and answers how many were taken. With five keys and a limit of
    // three, the first three are recorded and the answer is 3; with no limit all are taken. A
    // window told to fail this call takes none.
    std::size_t send_keys(std::span<const KeyEvent> keys) override {
        std::lock_guard lock(state_->mutex);
        auto& w = state_->windows.at(label_);
        w.calls.push_back("send_keys");
        std::size_t accepted = std::min(keys.size(), w.keys_accepted_limit.value_or(keys.size()));
        if (w.failing.contains("send_keys"))
            accepted = 0;
        w.keys.insert(w.keys.end(), keys.begin(), keys.begin() + static_cast<long>(accepted));
        return accepted;
    }

    PortResult<> reload_page() override {
        return change("reload_page", [](WindowRecord& w) {
            ++w.page_reloads;
            w.page_stopped.reset();
        });
    }
    PortResult<> show_page_stopped(const PageStoppedMessage& message) override {
        return change("show_page_stopped",
                      [&message](WindowRecord& w) { w.page_stopped = message; });
    }
    // Reading clears the count, so the same keys are reported once and a second call answers 0
    // until more are counted.
    std::size_t take_keys_while_away() override {
        std::lock_guard lock(state_->mutex);
        return std::exchange(state_->windows.at(label_).keys_while_away, 0);
    }

  private:
    // Common path of the changing calls. The call is noted before it can fail, so a test sees
    // attempts as well as successes. A destroyed window refuses everything but a further destroy.
    // The closure runs under the mutex and must not lock it again. The lookup throws for an
    // unknown label; create_window adds the record before it makes the handle.
    template <class F>
    PortResult<> change(std::string_view op, F&& apply) {
        std::lock_guard lock(state_->mutex);
        auto& w = state_->windows.at(label_);
        w.calls.emplace_back(op);
        if (w.destroyed && op != "destroy")
            return failure(op);
        if (w.failing.contains(std::string(op)))
            return failure(op);
        apply(w);
        return {};
    }
    // Reading counterpart of change: a destroyed window or one told to fail gives an error such as
    // "is_visible failed". Queries are not noted in the record's calls, so a test that compares
    // the call list sees no trace of them.
    template <class R, class F>
    PortResult<R> query(std::string_view op, F&& read) {
        std::lock_guard lock(state_->mutex);
        auto& w = state_->windows.at(label_);
        if (w.destroyed || w.failing.contains(std::string(op)))
            return std::unexpected(std::string(op) + " failed");
        return read(w);
    }

    std::shared_ptr<State> state_;
    std::string label_;
};

// Works on the record under its id, as the window handle does on its own. Dropping the handle
// takes the tray away, so the owner has to keep it for as long as the tray should stay.
class HeadlessTray final : public PortTray {
  public:
    HeadlessTray(std::shared_ptr<State> state, std::string id)
        : state_(std::move(state)), id_(std::move(id)) {}
    ~HeadlessTray() override { remove(); }

    PortResult<> set_icon(const RgbaImage& icon) override {
        return change("set_icon", [&](TrayRecord& t) { t.spec.icon = icon; });
    }
    PortResult<> set_tooltip(const std::string& tooltip) override {
        return change("set_tooltip", [&](TrayRecord& t) { t.spec.tooltip = tooltip; });
    }
    PortResult<> set_label(const std::string& label) override {
        return change("set_label", [&](TrayRecord& t) { t.spec.label = label; });
    }
    PortResult<> set_menu(const std::vector<MenuItem>& menu) override {
        return change("set_menu", [&](TrayRecord& t) { t.spec.menu = menu; });
    }
    // Marks the record instead of erasing it, so a test can tell a removed tray from one that was
    // never created. Later changes then fail. A repeated call, such as the destructor's after an
    // explicit remove, has no further effect.
    void remove() override {
        std::lock_guard lock(state_->mutex);
        auto found = state_->trays.find(id_);
        if (found != state_->trays.end())
            found->second.removed = true;
    }

  private:
    template <class F>
    PortResult<> change(std::string_view op, F&& apply) {
        std::lock_guard lock(state_->mutex);
        auto& t = state_->trays.at(id_);
        if (t.removed || t.failing.contains(std::string(op)))
            return failure(op);
        apply(t);
        return {};
    }

    std::shared_ptr<State> state_;
    std::string id_;
};

}  // namespace

// Ports given the same desktop compete for the same instance names, which lets a test play a first
// and a second start. Without one the port gets a desktop to itself and meets no other instance.
HeadlessPort::HeadlessPort(std::shared_ptr<HeadlessDesktop> desktop)
    : state_(std::make_shared<State>()) {
    state_->desktop = desktop ? std::move(desktop) : std::make_shared<HeadlessDesktop>();
}

// Queued closures hold the state and the state holds the queue, so leaving them there would keep
// both alive in a circle. Giving the instance up then lets another start claim the name even if
// the loop was never quit.
HeadlessPort::~HeadlessPort() {
    drop_queue();
    let_instance_go();
}

// Closures posted by a running closure are run too, so the answer can exceed what was queued at
// the start, and a closure that always posts itself again would keep this from returning. Timers
// are left alone until advance_clock queues them.
std::size_t HeadlessPort::run_until_idle() {
    std::size_t ran = 0;
    while (run_one())
        ++ran;
    return ran;
}

bool HeadlessPort::run_one() {
    std::move_only_function<void()> task;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty())
            return false;
        task = std::move(state_->queue.front());
        state_->queue.pop_front();
    }
    // Runs without the lock, because closures post further work and call the port, both of which
    // take the mutex.
    task();
    // Destroys the closure and its captures now, still outside the lock, so their destructors may
    // use the port and are done before the end of the loop is looked at.
    task = nullptr;
    bool ended;
    {
        std::lock_guard lock(state_->mutex);
        ended = state_->ended;
    }
    if (ended)
        drop_queue();  // a real loop never runs what was left after it quit
    return true;
}

std::size_t HeadlessPort::queued() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

// The closures are moved out under the lock and destroyed after it is released. A captured tray
// handle, for example, locks the same mutex in its destructor and would block for good if it were
// destroyed inside.
void HeadlessPort::drop_queue() {
    std::deque<std::move_only_function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->queue);
    }
}

bool HeadlessPort::loop_ended() const {
    std::lock_guard lock(state_->mutex);
    return state_->ended;
}

std::optional<int> HeadlessPort::quit_status() const {
    std::lock_guard lock(state_->mutex);
    return state_->quit_status;
}

std::optional<int> HeadlessPort::terminated_status() const {
    std::lock_guard lock(state_->mutex);
    return state_->terminated_status;
}

// The size changes when the loop reaches the closure, not at the call, so a resize keeps its place
// among other posted events. A window that is unknown or destroyed by then gets no event. The lock
// ends before the handler is called, since a handler may well ask the window for its size.
void HeadlessPort::user_resize(const std::string& label, PhysicalSize inner) {
    (void)state_->post([state = state_, label, inner] {
        {
            std::lock_guard lock(state->mutex);
            auto found = state->windows.find(label);
            if (found == state->windows.end() || found->second.destroyed)
                return;
            found->second.inner_size = inner;
        }
        WindowEvent event{WindowEvent::Kind::resized, inner};
        if (state->events)
            state->events->window_event(label, event);
    });
}

// Only reports the wish to close; the record stays as it is until the receiver of the event acts
// on it.
void HeadlessPort::user_close(const std::string& label) {
    (void)state_->post([state = state_, label] {
        WindowEvent event{WindowEvent::Kind::close_requested};
        if (state->events)
            state->events->window_event(label, event);
    });
}

void HeadlessPort::press_quit_keys(const std::string& label) {
    (void)state_->post([state = state_, label] {
        WindowEvent event{WindowEvent::Kind::quit_keys};
        if (state->events)
            state->events->window_event(label, event);
    });
}

void HeadlessPort::click_tray_item(const std::string& tray_id, const std::string& item_id) {
    (void)state_->post([state = state_, tray_id, item_id] {
        if (state->events)
            state->events->tray_menu(TrayMenuEvent{tray_id, item_id});
    });
}

void HeadlessPort::activate_toast(const std::string& argument,
                                  std::optional<std::string> activation_token) {
    (void)state_->post([state = state_, argument, activation_token] {
        // The token has to be in place before the handler runs, so that a set_focus made from the
        // handler picks it up. A click without a token leaves an earlier unused one where it is.
        if (activation_token) {
            std::lock_guard lock(state->mutex);
            state->pending_token = activation_token;
        }
        if (state->events)
            state->events->toast_activated(argument);
    });
}

// The flag changes at once while the event waits for the loop, so tray_host_present already gives
// the new answer before the handler has heard of the change.
void HeadlessPort::set_tray_host(bool present) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tray_host = present;
    }
    (void)state_->post([state = state_, present] {
        if (state->events)
            state->events->tray_host_changed(present);
    });
}

void HeadlessPort::end_automation() {
    (void)state_->post([state = state_] {
        if (state->events)
            state->events->automation_ended();
    });
}

// Held through a pointer because the closure is not mutable, yet has to move the request out. It
// runs at most once, so the emptied request is not used again.
void HeadlessPort::page_invoke(IpcRequest request) {
    auto shared = std::make_shared<IpcRequest>(std::move(request));
    (void)state_->post([state = state_, shared] {
        if (state->events)
            state->events->ipc(std::move(*shared));
    });
}

void HeadlessPort::end_page(const std::string& label, PageEnd why) {
    (void)state_->post([state = state_, label, why] {
        if (state->events)
            state->events->page_ended(label, why);
    });
}

void HeadlessPort::choose(const std::string& label, PageChoice choice) {
    (void)state_->post([state = state_, label, choice] {
        if (state->events)
            state->events->page_choice(label, choice);
    });
}

// Gives a copy taken at this moment; later changes do not show in it, and changing it does not
// alter the window. A destroyed window is still found, and only an unknown label gives nothing.
std::optional<WindowRecord> HeadlessPort::window(const std::string& label) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->windows.find(label);
    if (found == state_->windows.end())
        return std::nullopt;
    return found->second;
}

std::optional<TrayRecord> HeadlessPort::tray(const std::string& id) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->trays.find(id);
    if (found == state_->trays.end())
        return std::nullopt;
    return found->second;
}

std::vector<Toast> HeadlessPort::toasts() const {
    std::lock_guard lock(state_->mutex);
    return state_->toasts;
}

std::vector<std::string> HeadlessPort::toast_handles() const {
    std::lock_guard lock(state_->mutex);
    return state_->toast_handles;
}

std::vector<std::string> HeadlessPort::withdrawn_handles() const {
    std::lock_guard lock(state_->mutex);
    return state_->withdrawn_handles;
}

std::size_t HeadlessPort::toasts_withdrawn() const {
    std::lock_guard lock(state_->mutex);
    return state_->toasts_withdrawn;
}

std::vector<std::pair<std::string, std::optional<std::string>>> HeadlessPort::opened_urls() const {
    std::lock_guard lock(state_->mutex);
    return state_->opened;
}

std::optional<std::vector<std::string>> HeadlessPort::autostart_entry() const {
    std::lock_guard lock(state_->mutex);
    return state_->autostart;
}

std::vector<std::string> HeadlessPort::registered_schemes() const {
    std::lock_guard lock(state_->mutex);
    return state_->schemes;
}

std::size_t HeadlessPort::notification_settings_opened() const {
    std::lock_guard lock(state_->mutex);
    return state_->settings_opened;
}

std::map<CredentialKey, std::string> HeadlessPort::credentials() const {
    std::lock_guard lock(state_->mutex);
    return state_->credentials;
}

std::vector<std::tuple<std::string, std::string, Json>> HeadlessPort::delivered_events() const {
    std::lock_guard lock(state_->mutex);
    return state_->delivered;
}

// The callback runs with the mutex held, so it must confine itself to the record it is given: a
// call to a port method from inside it would block for good. An unknown label is passed over
// without a sign.
void HeadlessPort::update_window(const std::string& label,
                                 const std::function<void(WindowRecord&)>& change) {
    std::lock_guard lock(state_->mutex);
    auto found = state_->windows.find(label);
    if (found != state_->windows.end())
        change(found->second);
}

void HeadlessPort::set_notifications_allowed(bool allowed) {
    std::lock_guard lock(state_->mutex);
    state_->notifications_allowed = allowed;
}
// The error applies to toast_actions_available as well as to notifications_allowed. As with the
// other fail_ setters, passing nullopt makes the calls work again.
void HeadlessPort::fail_notifications_allowed(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->allowed_error = std::move(error);
}
void HeadlessPort::fail_toasts(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->toast_error = std::move(error);
}
void HeadlessPort::fail_withdraw_toasts(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->withdraw_error = std::move(error);
}
void HeadlessPort::fail_notification_settings(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->settings_error = std::move(error);
}
void HeadlessPort::set_toast_actions_available(bool available) {
    std::lock_guard lock(state_->mutex);
    state_->toast_actions = available;
}
void HeadlessPort::set_launch_activation_token(std::optional<std::string> token) {
    std::lock_guard lock(state_->mutex);
    state_->launch_token = std::move(token);
}
void HeadlessPort::set_modifier_held(bool held) {
    std::lock_guard lock(state_->mutex);
    state_->modifier_held = held;
}
// Replaces the whole set. The names looked for are "get", "set" and "remove", and an empty set
// refuses nothing.
void HeadlessPort::refuse_credentials(std::set<std::string> operations) {
    std::lock_guard lock(state_->mutex);
    state_->refused_credentials = std::move(operations);
}
// Credential calls that begin from now on block until the future is ready, which lets a test
// stretch a slow store over other work. The thread that is to release it must not be the one that
// waits.
void HeadlessPort::hold_credentials(std::shared_future<void> release) {
    std::lock_guard lock(state_->mutex);
    state_->credentials_held = std::move(release);
}
void HeadlessPort::limit_secret_length(std::optional<std::size_t> limit) {
    std::lock_guard lock(state_->mutex);
    state_->secret_limit = limit;
}
void HeadlessPort::fail_autostart(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->autostart_error = std::move(error);
}
void HeadlessPort::fail_open_url(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->open_error = std::move(error);
}
void HeadlessPort::fail_tray_creation(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->tray_error = std::move(error);
}
void HeadlessPort::fail_window_creation(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->window_error = std::move(error);
}

// Keeps a bare pointer, so the receiver has to outlive the closures that report to it.
void HeadlessPort::attach(PortEvents& events) {
    std::lock_guard lock(state_->mutex);
    state_->events = &events;
}

// Alternates between draining the queue and sleeping. The end is tested after the drain, under the
// same lock the wait uses, so an end set in between is seen before going to sleep.
int HeadlessPort::run_event_loop() {
    for (;;) {
        run_until_idle();
        std::unique_lock lock(state_->mutex);
        // A status given to quit_event_loop goes before one given to terminate_process; 0 stands
        // in if neither was set.
        if (state_->ended)
            return state_->quit_status.value_or(state_->terminated_status.value_or(0));
        // The queue is part of the condition because a closure may be posted between the drain and
        // this lock; its notification has already passed, but the wait then returns at once.
        state_->posted.wait(lock, [this] { return state_->ended || !state_->queue.empty(); });
    }
}

// Marks the end, after which post and post_after refuse work. Timers are swapped out and destroyed
// when the function returns, outside the lock. The queue is left to run_one, which drops the rest
// once the running closure, often the caller of this function, is done.
void HeadlessPort::quit_event_loop(int status) {
    std::multimap<std::chrono::milliseconds, std::move_only_function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->ended = true;
        state_->quit_status = status;
        // Depends on send_end having seen a session end before the quit; a session_stop alone does
        // not count and leaves "leaving".
        state_->farewell = state_->session_end_asked ? "session ready" : "leaving";
        dropped.swap(state_->timers);
    }
    state_->posted.notify_all();
    let_instance_go();
}

bool HeadlessPort::post(std::move_only_function<void()> task) {
    return state_->post(std::move(task));
}

// With the clock at 100 ms, a delay of 50 ms falls due at 150 ms. A negative delay counts as 0,
// and even a delay of 0 waits for the next advance_clock instead of going straight to the queue.
bool HeadlessPort::post_after(std::chrono::milliseconds delay,
                              std::move_only_function<void()> task) {
    std::lock_guard lock(state_->mutex);
    if (state_->ended)
        return false;
    state_->timers.emplace(state_->clock + std::max(delay, std::chrono::milliseconds{0}),
                           std::move(task));
    return true;
}

std::chrono::milliseconds HeadlessPort::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->clock;
}

void HeadlessPort::advance_clock(std::chrono::milliseconds by) {
    std::vector<std::move_only_function<void()>> due;
    {
        std::lock_guard lock(state_->mutex);
        state_->clock += by;
        // upper_bound takes in timers due exactly now. With timers at 100, 150 and 200 ms, moving
        // the clock from 0 to 150 takes the first two. They leave in order of due time, and those
        // with equal times in the order they were set.
        auto end = state_->timers.upper_bound(state_->clock);
        for (auto it = state_->timers.begin(); it != end; ++it)
            due.push_back(std::move(it->second));
        state_->timers.erase(state_->timers.begin(), end);
    }
    // Posting waits until the lock is released because post takes it too. The closures are only
    // queued, so the loop must still be run. A timer they set counts from the new clock: after a
    // jump to 150 ms, 100 ms more means 250 ms.
    for (auto& task : due)
        (void)state_->post(std::move(task));
}

std::size_t HeadlessPort::timers_waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->timers.size();
}

std::string HeadlessPort::farewell() const {
    std::lock_guard lock(state_->mutex);
    return state_->farewell;
}

void HeadlessPort::request_end(ExitReason reason, int signal) {
    const bool session = reason == ExitReason::session;
    send_end(EndRequest{.reason = reason, .signal = session ? 0 : signal});
}

void HeadlessPort::session_stop() {
    send_end(EndRequest{.reason = ExitReason::session, .stop = true});
}

// Both ways of asking for an end meet here. The request is stamped with the virtual time and then
// posted, so the receiver can tell when it was asked even if the loop runs later.
void HeadlessPort::send_end(EndRequest request) {
    {
        std::lock_guard lock(state_->mutex);
        // Stop only says not to wait: the session's end is what the manager asked for.
        if (request.reason == ExitReason::session && !request.stop)
            state_->session_end_asked = true;
        request.at = state_->clock;
        state_->end_asked = true;
    }
    {
        // A start that waits for an ending instance hears it at once.
        std::lock_guard lock(state_->desktop->mutex);
    }
    // The desktop's mutex was taken and released after end_asked was set. A claim in
    // claim_single_instance has therefore either seen the flag or is already asleep and gets this
    // notification. It was not taken inside the block above, since claims lock the desktop first
    // and the opposite order could deadlock.
    state_->desktop->changed.notify_all();
    (void)state_->post([state = state_, request] {
        if (state->events)
            state->events->end_requested(request);
    });
}

void HeadlessPort::page_takes_input(const std::string& label) {
    (void)state_->post([state = state_, label] {
        if (state->events)
            state->events->page_progress(label);
    });
}

// Clears the flag and hands over the held events in their original order under one lock, so an
// event sent meanwhile is either among them or goes directly to the page after them. Each is noted
// as a plain "deliver_event". The label must belong to a created window, or the lookup throws.
void HeadlessPort::input_reached_page(const std::string& label) {
    std::vector<std::pair<std::string, Json>> waiting;
    {
        std::lock_guard lock(state_->mutex);
        auto& w = state_->windows.at(label);
        w.input_on_its_way = false;
        waiting.swap(w.events_after_input);
        for (const auto& [event, payload] : waiting) {
            w.calls.emplace_back("deliver_event");
            w.events.emplace_back(event, payload);
            state_->delivered.emplace_back(label, event, payload);
        }
    }
}

// A harder end than quit_event_loop: the queue is dropped at once, no farewell is set and the
// status is kept apart, so quit_status stays empty. Timers still waiting can no longer run,
// because post refuses them.
void HeadlessPort::terminate_process(int status) {
    {
        std::lock_guard lock(state_->mutex);
        state_->ended = true;
        state_->terminated_status = status;
    }
    state_->posted.notify_all();
    drop_queue();
    let_instance_go();
}

PortResult<std::unique_ptr<PortWindow>> HeadlessPort::create_window(const WindowConfig& config,
                                                                    const WebViewSetup& setup) {
    std::lock_guard lock(state_->mutex);
    if (state_->window_error)
        return std::unexpected(*state_->window_error);
    WindowRecord record;
    record.label = config.label;
    record.config = config;
    record.visible = config.visible;
    record.maximized = config.maximized;
    // Focus at creation takes effect only for a window that is also shown; a hidden one starts
    // unfocused whatever its configuration says.
    record.focused = config.visible && config.focus;
    // The configuration is in logical units and the record in physical pixels. At a scale of 1.5,
    // 1100 x 750 becomes 1650 x 1125; fractions are cut off.
    record.inner_size = {static_cast<std::uint32_t>(config.width * record.scale_factor),
                         static_cast<std::uint32_t>(config.height * record.scale_factor)};
    record.scripts.push_back(setup.init_script);
    record.calls.push_back("create:" + setup.start_url);
    // Stored before the handle is made, as the handle looks it up on each call. Reusing a label
    // replaces the old record with its calls and events.
    state_->windows[config.label] = std::move(record);
    return std::make_unique<HeadlessWindow>(state_, config.label);
}

PortResult<std::unique_ptr<PortTray>> HeadlessPort::create_tray(const TraySpec& spec) {
    std::lock_guard lock(state_->mutex);
    if (state_->tray_error)
        return std::unexpected(*state_->tray_error);
    state_->trays[spec.id] = TrayRecord{spec};
    return std::make_unique<HeadlessTray>(state_, spec.id);
}

PortResult<bool> HeadlessPort::notifications_allowed() {
    std::lock_guard lock(state_->mutex);
    if (state_->allowed_error)
        return std::unexpected(*state_->allowed_error);
    return state_->notifications_allowed;
}

PortResult<bool> HeadlessPort::toast_actions_available() {
    std::lock_guard lock(state_->mutex);
    if (state_->allowed_error)
        return std::unexpected(*state_->allowed_error);
    return state_->toast_actions;
}

PortResult<std::string> HeadlessPort::show_toast(const Toast& toast) {
    std::lock_guard lock(state_->mutex);
    if (state_->toast_error)
        return std::unexpected(*state_->toast_error);
    state_->toasts.push_back(toast);
    // The number comes from the list of handles, which withdraw_toasts does not shorten, so
    // handles stay unique: after two toasts and a withdrawal the next is "headless-toast-3".
    state_->toast_handles.push_back("headless-toast-" +
                                    std::to_string(state_->toast_handles.size() + 1));
    return state_->toast_handles.back();
}

// The handles are only recorded. The list of toasts is emptied whichever handles are named, and
// each successful call is counted, even one with no handles.
PortResult<> HeadlessPort::withdraw_toasts(const std::vector<std::string>& handles) {
    std::lock_guard lock(state_->mutex);
    if (state_->withdraw_error)
        return std::unexpected(*state_->withdraw_error);
    state_->withdrawn_handles.insert(state_->withdrawn_handles.end(), handles.begin(),
                                     handles.end());
    state_->toasts.clear();
    ++state_->toasts_withdrawn;
    return {};
}

PortResult<> HeadlessPort::open_notification_settings() {
    std::lock_guard lock(state_->mutex);
    if (state_->settings_error)
        return std::unexpected(*state_->settings_error);
    ++state_->settings_opened;
    return {};
}

namespace {
// Copies the future under the lock and waits without it, since waiting with the mutex held would
// stall every other user of the port, including the loop. A default-constructed future must not be
// waited on, hence the test.
void wait_for_credentials(State& state) {
    std::shared_future<void> held;
    {
        std::lock_guard lock(state.mutex);
        held = state.credentials_held;
    }
    if (held.valid())
        held.wait();
}
}  // namespace

// A missing entry is a success with an empty value; an error means the store refused. The refusal
// is read after the hold, so one set while the call was waiting still applies.
PortResult<std::optional<std::string>> HeadlessPort::credential_get(const std::string& service,
                                                                    const std::string& user) {
    wait_for_credentials(*state_);
    std::lock_guard lock(state_->mutex);
    if (state_->refused_credentials.contains("get"))
        return std::unexpected(std::string("refused"));
    auto found = state_->credentials.find({service, user});
    if (found == state_->credentials.end())
        return std::optional<std::string>{};
    return found->second;
}

PortResult<> HeadlessPort::credential_set(const std::string& service, const std::string& user,
                                          const std::string& secret) {
    wait_for_credentials(*state_);
    std::lock_guard lock(state_->mutex);
    if (state_->refused_credentials.contains("set"))
        return std::unexpected(std::string("refused"));
    // The length is counted in bytes and the limit itself is allowed: with a limit of 5, five
    // bytes are stored and six refused. A refusal leaves the earlier secret in place.
    if (state_->secret_limit && secret.size() > *state_->secret_limit)
        return std::unexpected(std::string("secret too long"));
    state_->credentials[{service, user}] = secret;
    return {};
}

PortResult<> HeadlessPort::credential_remove(const std::string& service, const std::string& user) {
    wait_for_credentials(*state_);
    std::lock_guard lock(state_->mutex);
    if (state_->refused_credentials.contains("remove"))
        return std::unexpected(std::string("refused"));
    // Removing an entry that does not exist succeeds as well.
    state_->credentials.erase({service, user});
    return {};
}

PortResult<> HeadlessPort::autostart_enable(const std::vector<std::string>& args) {
    std::lock_guard lock(state_->mutex);
    if (state_->autostart_error)
        return std::unexpected(*state_->autostart_error);
    state_->autostart = args;
    return {};
}

PortResult<> HeadlessPort::autostart_disable() {
    std::lock_guard lock(state_->mutex);
    if (state_->autostart_error)
        return std::unexpected(*state_->autostart_error);
    state_->autostart.reset();
    return {};
}

PortResult<bool> HeadlessPort::autostart_is_enabled() {
    std::lock_guard lock(state_->mutex);
    if (state_->autostart_error)
        return std::unexpected(*state_->autostart_error);
    // An entry with an empty argument list still counts as enabled; only disabling or never having
    // enabled gives false.
    return state_->autostart.has_value();
}

PortResult<> HeadlessPort::open_url(const std::string& url,
                                    const std::optional<std::string>& with) {
    std::lock_guard lock(state_->mutex);
    if (state_->open_error)
        return std::unexpected(*state_->open_error);
    state_->opened.emplace_back(url, with);
    return {};
}

bool HeadlessPort::tray_host_present() {
    std::lock_guard lock(state_->mutex);
    return state_->tray_host;
}

bool HeadlessPort::modifier_held() {
    std::lock_guard lock(state_->mutex);
    return state_->modifier_held;
}

// Answers true when this port now owns the identifier, false when a running instance took the
// arguments or this start was asked to end, and an error when an ending instance outlasted the
// desktop's patience. The desktop's mutex is held throughout except while waiting, so two starts
// cannot both find the name free.
PortResult<bool> HeadlessPort::claim_single_instance(const std::string& identifier,
                                                     const std::vector<std::string>& argv,
                                                     const std::string& cwd) {
    auto& desktop = *state_->desktop;
    std::unique_lock lock(desktop.mutex);
    // Fixed once before the loop, so waiting for several ending instances in turn shares one
    // allowance instead of starting afresh each time.
    const auto give_up_at = std::chrono::steady_clock::now() + desktop.patience;
    const auto asked_to_end = [this] {
        std::lock_guard own(state_->mutex);
        return state_->end_asked;
    };
    const auto set_waiting = [this](bool waiting) {
        std::lock_guard own(state_->mutex);
        state_->waiting_for_instance = waiting;
    };
    for (;;) {
        auto running = desktop.instances[identifier].lock();
        if (!running)
            break;
        if (!running->ending) {
            set_waiting(false);
            std::optional<std::string> token;
            {
                std::lock_guard own(state_->mutex);
                token = state_->launch_token;
            }
            running->hand_over(argv, cwd, std::move(token));
            return false;
        }
        // On its way out: wait until it has gone or another start has taken its place.
        const auto seen = running->generation;
        // This reference has to go before the wait. Kept, it would hold the ending instance alive,
        // and the wait for it to disappear could not succeed.
        running.reset();
        set_waiting(true);
        // If generation 3 is ending and another start claims the name as generation 4, the changed
        // number ends this wait. The next round then finds 4 running and hands over to it, or
        // waits again if it is ending too.
        const bool moved = desktop.changed.wait_until(lock, give_up_at, [&] {
            auto now = desktop.instances[identifier].lock();
            return !now || now->generation != seen || asked_to_end();
        });
        // Looked at before the timeout, so a start asked to end reports a withdrawal and not an
        // error, even when its time has also run out.
        if (asked_to_end()) {
            set_waiting(false);
            return false;  // withdrawn: asked to end before it began
        }
        if (!moved) {
            set_waiting(false);
            return std::unexpected(std::string("the running instance did not end in time"));
        }
    }
    set_waiting(false);
    auto instance = std::make_shared<HeadlessDesktop::Instance>();
    instance->generation = ++desktop.claims;
    // The state owns the instance and the instance owns this closure, so a strong pointer here
    // would close a circle and the name would never come free. If the state has gone, the handover
    // does nothing.
    instance->hand_over = [weak = std::weak_ptr<State>(state_)](std::vector<std::string> args,
                                                                std::string dir,
                                                                std::optional<std::string> token) {
        auto state = weak.lock();
        if (!state)
            return;
        (void)state->post([state, args = std::move(args), dir = std::move(dir),
                           token = std::move(token)]() mutable {
            // Set before second_instance is called, so that a window focused from that handler
            // uses the new start's token.
            if (token) {
                std::lock_guard lock(state->mutex);
                state->pending_token = std::move(token);
            }
            if (state->events)
                state->events->second_instance(std::move(args), std::move(dir));
        });
    };
    // The desktop's entry does not keep the instance alive; ownership goes to the state just
    // below. The name is therefore free as soon as the owner lets go, without erasing the entry.
    desktop.instances[identifier] = instance;
    {
        std::lock_guard own(state_->mutex);
        state_->instance = std::move(instance);
    }
    desktop.changed.notify_all();
    return true;
}

bool HeadlessPort::waiting_for_instance() const {
    std::lock_guard own(state_->mutex);
    return state_->waiting_for_instance;
}

// Reached from quitting, terminating and destruction, so it may run several times; after the first
// there is nothing left to release. The pointer is taken out under both locks, the desktop's first
// as elsewhere, and waiting starts are woken after it is dropped so that they find the name free.
void HeadlessPort::let_instance_go() {
    auto& desktop = *state_->desktop;
    std::shared_ptr<HeadlessDesktop::Instance> gone;
    {
        std::lock_guard lock(desktop.mutex);
        std::lock_guard own(state_->mutex);
        gone = std::move(state_->instance);
    }
    gone.reset();
    desktop.changed.notify_all();
}

// From here on a new start waits for this instance to go instead of handing its arguments to a
// program that is about to leave. Without a claimed instance nothing happens.
void HeadlessPort::ending() {
    auto& desktop = *state_->desktop;
    std::lock_guard lock(desktop.mutex);
    std::lock_guard own(state_->mutex);
    if (state_->instance)
        state_->instance->ending = true;
}

// Each call replaces the earlier list instead of adding to it.
PortResult<> HeadlessPort::register_url_schemes(const std::vector<std::string>& schemes) {
    std::lock_guard lock(state_->mutex);
    state_->schemes = schemes;
    return {};
}

std::vector<std::pair<std::string, std::string>> HeadlessPort::startup_failures() const {
    std::lock_guard lock(state_->mutex);
    return state_->startup_failures;
}

// Keeps the title and text for startup_failures to return, so no dialog blocks a test run.
void HeadlessPort::show_startup_failure(const std::string& title, const std::string& text) {
    std::lock_guard lock(state_->mutex);
    state_->startup_failures.emplace_back(title, text);
}

}  // namespace talvor::fw::headless
