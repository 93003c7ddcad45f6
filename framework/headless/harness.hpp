// HeadlessHarness: builds an App on the headless port from a test context, drives its manual
// event loop and invokes commands as the page would. The test's thread is the event-loop thread.
//
//   fw::Builder b;
//   b.manage<Counter>().invoke_handler([](fw::App& app, fw::Invocation& inv) { ... });
//   fw::headless::HeadlessHarness h(std::move(b));
//   ASSERT_TRUE(h.start());                         // build, start-up hook, ready
//   EXPECT_EQ(h.call("local_read", R"({"account":"x"})"), fw::Json(nullptr));
//   EXPECT_EQ(h.call("nope").error(), "Command nope not found");
//   h.port().window("main")->visible; h.emitted();  // recorded effects
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/context.hpp"
#include "framework/headless/headless_port.hpp"

namespace talvor::fw::headless {

// The future answer of one invocation.
class PendingAnswer {
  public:
    bool ready() const;
    // The answer if it has arrived.
    std::optional<CommandResult> peek() const;
    // How many times the bridge tried to answer (more than one is a fault).
    int answer_count() const;
    // The answer's text exactly as sent when the command answered with JSON text
    // (resolve_json_text); peek() then holds it parsed.
    std::optional<std::string> json_text() const;

    struct Slot;

  private:
    friend class HeadlessHarness;
    std::shared_ptr<Slot> slot_;
};

struct EmittedEvent {
    std::string window;
    std::string event;
    Json payload;
    friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

class HeadlessHarness {
  public:
    // A context like the application's: window "main" (1100 x 750, min 860 x 600, hidden, no
    // decorations), identifier "com.talvor.test", version "0.1.128", a 4 x 4 icon, the
    // capabilities "default" (core defaults, window close/minimize/toggle_maximize/
    // start_dragging, autostart, deep-link get_current, opener open_url) and
    // "desktop-auth-browser" (open_url scope
    // "https://app.talvor.example/api/auth/desktop/start[?]*"), deep-link scheme "talvor", no
    // embedded files.
    static Context test_context();

    explicit HeadlessHarness(Builder builder = Builder{}, Context context = test_context(),
                             std::vector<std::string> argv = {"talvor"}, std::string cwd = "/",
                             std::shared_ptr<HeadlessDesktop> desktop = nullptr);
    ~HeadlessHarness();
    HeadlessHarness(const HeadlessHarness&) = delete;
    HeadlessHarness& operator=(const HeadlessHarness&) = delete;

    // Builds the App (once); a second instance answers BuildFailure::handed_over.
    std::expected<void, BuildFailure> build();
    // build(), then the start-up hook and the ready event, then run_until_idle().
    std::expected<void, std::string> start(RunEventHandler on_run_event = nullptr);

    App& app();
    HeadlessPort& port() { return *port_; }
    const std::shared_ptr<HeadlessDesktop>& desktop() const { return desktop_; }

    std::size_t run_until_idle() { return port_->run_until_idle(); }
    // Runs the event loop until the predicate holds or the time is up (tasks on the runtime
    // keep working meanwhile); answers the predicate's last value.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Sends a command call as the page would and returns at once (synchronous commands are
    // answered by then).
    PendingAnswer invoke(std::string command, std::string json = "{}", std::string window = "main",
                         std::string origin = std::string(app_origin));
    PendingAnswer invoke_bytes(std::string command, std::string bytes, std::string window = "main");
    // Runs the loop until the answer arrives; a missing answer after the limit is reported as
    // the error "no answer".
    CommandResult await(const PendingAnswer& answer,
                        std::chrono::milliseconds limit = std::chrono::seconds(5));
    // invoke, then await.
    CommandResult call(std::string command, std::string json = "{}", std::string window = "main");

    // Every event delivered to a page, in order.
    std::vector<EmittedEvent> emitted() const;
    std::vector<EmittedEvent> emitted(std::string_view event) const;

    // The run events the harness's run callback saw.
    const std::vector<RunEvent>& run_events() const { return run_events_; }
    // The status of an exit that went through the loop.
    std::optional<int> exit_status() const { return port_->quit_status(); }

  private:
    Builder builder_;
    Context context_;
    std::vector<std::string> argv_;
    std::string cwd_;
    std::shared_ptr<HeadlessDesktop> desktop_;
    std::shared_ptr<HeadlessPort> port_;
    std::optional<App> app_;
    std::vector<RunEvent> run_events_;
};

}  // namespace talvor::fw::headless
