// HeadlessHarness: an App on the headless port, driven from the test's thread.
#include "framework/headless/harness.hpp"

#include <mutex>
#include <stdexcept>
#include <thread>

namespace talvor::fw::headless {

// Runs an App on a headless port from the test's thread and collects what it answers and emits. A
// call puts a request with two answer closures on the port, and these closures write into a Slot
// shared with the returned PendingAnswer. The port's queue moves only when a harness method runs
// it, so a late answer needs await or run_until to keep turning it. The slot's mutex lets the
// answer come from another thread. Build comes before start, and start does it when needed.
struct PendingAnswer::Slot {
    mutable std::mutex mutex;
    std::optional<CommandResult> answer;
    // Set only when the first answer came as JSON text; it keeps that text exactly as sent, even
    // if it does not parse.
    std::optional<std::string> json_text;
    // Counts each answer, including later ones whose content is dropped, so a test can detect a
    // command that answers twice.
    int count = 0;
};

bool PendingAnswer::ready() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->answer.has_value();
}

// Returns a copy made under the lock, so the caller can read it while another thread answers.
std::optional<CommandResult> PendingAnswer::peek() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->answer;
}

std::optional<std::string> PendingAnswer::json_text() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->json_text;
}

int PendingAnswer::answer_count() const {
    std::lock_guard lock(slot_->mutex);
    return slot_->count;
}

Context HeadlessHarness::test_context() {
    Context context;
    context.identity = {"Talvor", "0.1.128", "com.talvor.test", "talvor-desktop"};
    context.window.label = "main";
    context.window.url = "index.html";
    context.window.title = "Talvor";
    context.window.width = 1100;
    context.window.height = 750;
    context.window.min_width = 860;
    context.window.min_height = 600;
    context.window.decorations = false;
    context.window.visible = false;
    context.csp = "default-src 'self'; script-src 'self'";
    Capability main_window{"default", {"main"}, {}};
    for (const char* id :
         {"core:default", "core:window:allow-close", "core:window:allow-minimize",
          "core:window:allow-toggle-maximize", "core:window:allow-start-dragging",
          "autostart:allow-enable", "autostart:allow-disable", "autostart:allow-is-enabled",
          "deep-link:allow-get-current", "opener:allow-open-url"})
        main_window.permissions.push_back(Permission{id, {}, {}});
    Capability browser{"desktop-auth-browser", {"main"}, {}};
    // The first capability lists this same permission id with both lists empty; here the id comes
    // with a URL pattern.
    browser.permissions.push_back(Permission{
        "opener:allow-open-url", {"https://app.talvor.example/api/auth/desktop/start[?]*"}, {}});
    context.capabilities = {main_window, browser};
    context.plugins = Json{{"deep-link", {{"desktop", {{"schemes", {"talvor"}}}}}}};
    RgbaImage icon;
    icon.width = 4;
    icon.height = 4;
    icon.rgba.assign(4 * 4 * 4, 0);
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        icon.rgba[i] = 0x20;
        icon.rgba[i + 1] = 0x60;
        // The index i steps by 4 from 0 to 60, so the third byte differs in each of the 16 pixels
        // while the other three stay constant.
        icon.rgba[i + 2] = static_cast<std::uint8_t>(i);
        icon.rgba[i + 3] = 0xFF;
    }
    context.icon = std::move(icon);
    return context;
}

// Passing a desktop lets several harnesses share one; a null pointer gives this harness its own.
// The port is built from desktop_, so desktop_ has to be declared before port_ in the class.
HeadlessHarness::HeadlessHarness(Builder builder, Context context, std::vector<std::string> argv,
                                 std::string cwd, std::shared_ptr<HeadlessDesktop> desktop)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      argv_(std::move(argv)),
      cwd_(std::move(cwd)),
      desktop_(desktop ? std::move(desktop) : std::make_shared<HeadlessDesktop>()),
      port_(std::make_shared<HeadlessPort>(desktop_)) {}

// The order matters: the App shuts down and is destroyed while the port still exists, and the
// queue is dropped last so that closures queued during those steps go too.
HeadlessHarness::~HeadlessHarness() {
    if (app_)
        app_->shutdown();
    app_.reset();
    port_->drop_queue();  // queued closures may hold the application alive
}

// Does nothing once an App exists, so start() and app() can both call it. After a failure app_
// stays empty and the next call tries again.
std::expected<void, BuildFailure> HeadlessHarness::build() {
    if (app_)
        return {};
    builder_.args(argv_, cwd_);
    auto built = builder_.build(context_, port_);
    if (!built)
        return std::unexpected(built.error());
    app_.emplace(std::move(*built));
    return {};
}

std::expected<void, std::string> HeadlessHarness::start(RunEventHandler on_run_event) {
    if (auto built = build(); !built)
        return std::unexpected(built.error().message);
    // The closure captures this, so the harness must stay at the same address while the App can
    // raise events. The event is recorded before the test's handler runs, so the handler already
    // finds it in run_events_.
    auto started =
        app_->start([this, user = std::move(on_run_event)](App& app, const RunEvent& event) {
            run_events_.push_back(event);
            if (user)
                user(app, event);
        });
    // Queued work is run even when start failed, before the result is handed back.
    run_until_idle();
    return started;
}

App& HeadlessHarness::app() {
    if (!app_)
        (void)build();
    return *app_;
}

// Runs the queue and tests the condition at least once, even with a limit of zero. The condition
// is tested before the deadline, so success in the last pass still counts. The limit does not
// interrupt a pass under way.
bool HeadlessHarness::run_until(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        port_->run_until_idle();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The short sleep gives other threads time to finish work or queue more without this loop
        // spinning.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

namespace {

// Both answer ends of one call: a JSON text answer is kept as sent and also parsed, so that
// tests read every success the same way.
void attach_answer(IpcRequest& request, const std::shared_ptr<PendingAnswer::Slot>& slot) {
    // The closure shares ownership of the slot, so an answer may arrive after the PendingAnswer is
    // gone.
    request.answer = [slot](CommandResult result) {
        std::lock_guard lock(slot->mutex);
        ++slot->count;
        if (!slot->answer)
            slot->answer = std::move(result);
    };
    request.answer_json_text = [slot](std::string text) {
        // With exceptions turned off, bad text yields a discarded value instead of a throw.
        // Parsing happens before the lock is taken, so readers do not wait for it.
        Json value = Json::parse(text, nullptr, false);
        std::lock_guard lock(slot->mutex);
        ++slot->count;
        if (slot->answer)
            return;
        slot->json_text = std::move(text);
        // For example, the text [1] gives an answer holding an array, while the text [1 gives the
        // error below; json_text holds the sent text in both cases.
        if (value.is_discarded()) {
            slot->answer = std::unexpected(std::string("invalid JSON answer"));
        } else {
            slot->answer = std::move(value);
        }
    };
}

}  // namespace

// Returns after the queue has gone idle once, so the answer may still be pending if the command
// finishes elsewhere; pass the result to await in that case.
PendingAnswer HeadlessHarness::invoke(std::string command, std::string json, std::string window,
                                      std::string origin) {
    PendingAnswer pending;
    pending.slot_ = std::make_shared<PendingAnswer::Slot>();
    IpcRequest request{std::move(window), std::move(origin), std::move(command), std::move(json),
                       false};
    // The answer closures must be in place before the request is moved into the port.
    attach_answer(request, pending.slot_);
    port_->page_invoke(std::move(request));
    port_->run_until_idle();
    return pending;
}

PendingAnswer HeadlessHarness::invoke_bytes(std::string command, std::string bytes,
                                            std::string window) {
    PendingAnswer pending;
    pending.slot_ = std::make_shared<PendingAnswer::Slot>();
    // The final true marks the body as raw bytes, where invoke passes false for JSON. The origin
    // is fixed to app_origin here.
    IpcRequest request{std::move(window), std::string(app_origin), std::move(command),
                       std::move(bytes), true};
    attach_answer(request, pending.slot_);
    port_->page_invoke(std::move(request));
    port_->run_until_idle();
    return pending;
}

CommandResult HeadlessHarness::await(const PendingAnswer& answer, std::chrono::milliseconds limit) {
    if (!run_until([&] { return answer.ready(); }, limit))
        return std::unexpected(std::string("no answer"));
    // An answer is never cleared once set, so after ready() has returned true peek() cannot be
    // empty.
    return *answer.peek();
}

CommandResult HeadlessHarness::call(std::string command, std::string json, std::string window) {
    return await(invoke(std::move(command), std::move(json), std::move(window)));
}

std::vector<EmittedEvent> HeadlessHarness::emitted() const {
    std::vector<EmittedEvent> out;
    for (auto& [window, event, payload] : port_->delivered_events())
        out.push_back(EmittedEvent{window, event, payload});
    return out;
}

// Filters a fresh list that emitted() returns by value, so moving entries out leaves the port's
// record untouched. The order of delivery is kept.
std::vector<EmittedEvent> HeadlessHarness::emitted(std::string_view event) const {
    std::vector<EmittedEvent> out;
    for (auto& e : emitted())
        if (e.event == event)
            out.push_back(std::move(e));
    return out;
}

}  // namespace talvor::fw::headless
