// Toast activation: the activator that receives clicks on the application's notifications, the
// queue of activation arguments waiting for the interface, and the start-up and exit calls.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/guarded.hpp"
#include "notifications/host.hpp"

namespace talvor::notifications {

inline constexpr std::size_t activation_queue_limit = 64;
inline constexpr std::string_view activation_event = "native-notification-activation";
inline constexpr std::chrono::milliseconds activator_start_wait{5000};

namespace detail {
struct StopShared;
}

// The stop signal of the activator thread. Sending, or dropping the sender, wakes the thread.
class StopSender {
  public:
    explicit StopSender(std::shared_ptr<detail::StopShared> channel)
        : channel_(std::move(channel)) {}
    StopSender(StopSender&& other) noexcept = default;
    StopSender& operator=(StopSender&& other) noexcept;
    StopSender(const StopSender&) = delete;
    StopSender& operator=(const StopSender&) = delete;
    ~StopSender() { send(); }

    void send();

  private:
    std::shared_ptr<detail::StopShared> channel_;
};

class StopReceiver {
  public:
    explicit StopReceiver(std::shared_ptr<detail::StopShared> channel)
        : channel_(std::move(channel)) {}
    // Blocks until the stop message arrives or the sender is gone.
    void wait();

  private:
    std::shared_ptr<detail::StopShared> channel_;
};

struct StopChannel {
    StopSender sender;
    StopReceiver receiver;
    static StopChannel make();
};

namespace detail {
// What the activator thread and the installed handler share with the managed state. They hold
// it by a shared reference: the application drops its managed states at shut-down while the
// detached thread may still be finishing.
struct ActivationShared {
    fw::Guarded<std::deque<std::string>> pending;  // oldest first, at most 64, no two equal
    fw::Guarded<std::optional<StopSender>> stop;
    std::atomic<bool> registered{false};
};
}  // namespace detail

// Managed by the application from start-up on; never replaced. Dropping it stops the
// activator thread.
class ActivationState {
  public:
    ActivationState() : shared_(std::make_shared<detail::ActivationShared>()) {}
    ~ActivationState();
    ActivationState(const ActivationState&) = delete;
    ActivationState& operator=(const ActivationState&) = delete;

    fw::Guarded<std::deque<std::string>>& pending() const { return shared_->pending; }
    fw::Guarded<std::optional<StopSender>>& stop() const { return shared_->stop; }
    // True exactly while the activation handler is installed.
    std::atomic<bool>& registered() const { return shared_->registered; }
    const std::shared_ptr<detail::ActivationShared>& shared() const { return shared_; }

  private:
    std::shared_ptr<detail::ActivationShared> shared_;
};

// "notifications" or "notification:" followed by an identifier text.
bool is_activation_argument(std::string_view text);

enum class ActivationResult { ok, invalid_argument, failed };

// Queues the argument unless it is already queued or the queue is full, then has the event loop
// bring the window forward and tell the interface (either way). `failed` for a poisoned queue or
// an event loop that takes no more work.
ActivationResult queue_activation(const std::shared_ptr<NotificationHost>& host,
                                  ActivationState& state, std::string argument);

// A click on one of the application's notifications: refuses anything that is not an activation
// argument, without a trace.
ActivationResult activate(const std::shared_ptr<NotificationHost>& host, ActivationState& state,
                          std::string argument);

// On the event-loop thread: show the main window, then emit the activation event.
void announce_activation(NotificationHost& host);

// Drains the queue, oldest first; empty for a poisoned queue.
std::vector<std::string> take_activations(ActivationState& state);

// Starts the activator thread and waits up to `wait` for it to install the activation handler.
// Keeps the thread's stop sender in `state` on success.
std::expected<void, std::string> start_toast_activator(
    std::shared_ptr<NotificationHost> host, ActivationState& state,
    std::chrono::milliseconds wait = activator_start_wait);

// Signals the activator thread to remove the handler and end; does not wait for it.
void stop_toast_activator(ActivationState& state);

}  // namespace talvor::notifications
