// The toast activator thread, the activation argument check and the queue of pending arguments.
#include "notifications/notification_activation.hpp"

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>

#include "notifications/codes.hpp"
#include "notifications/identifier.hpp"

namespace talvor::notifications {

namespace detail {
struct StopShared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
};
}  // namespace detail

StopSender& StopSender::operator=(StopSender&& other) noexcept {
    if (this != &other) {
        send();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

void StopSender::send() {
    if (!channel_)
        return;
    {
        std::lock_guard lock(channel_->mutex);
        channel_->stopped = true;
    }
    channel_->changed.notify_all();
    channel_.reset();
}

void StopReceiver::wait() {
    std::unique_lock lock(channel_->mutex);
    channel_->changed.wait(lock, [&] { return channel_->stopped; });
}

StopChannel StopChannel::make() {
    auto shared = std::make_shared<detail::StopShared>();
    return StopChannel{StopSender(shared), StopReceiver(shared)};
}

namespace {

constexpr std::string_view all_notifications = "notifications";
constexpr std::string_view one_notification = "notification:";

// Empty: the handler is installed; otherwise the error code.
using ReadyMessage = std::optional<std::string>;

ActivationResult queue_in(const std::shared_ptr<NotificationHost>& host,
                          detail::ActivationShared& state, std::string argument) {
    {
        auto pending = state.pending.lock();
        if (!pending)
            return ActivationResult::failed;
        auto& queue = **pending;
        if (queue.size() < activation_queue_limit &&
            std::find(queue.begin(), queue.end(), argument) == queue.end()) {
            queue.push_back(std::move(argument));
        }
    }
    // A dropped duplicate still brings the window forward: the user clicked.
    if (!host->post_to_ui([host] { announce_activation(*host); }))
        return ActivationResult::failed;
    return ActivationResult::ok;
}

void toast_activator_thread(std::shared_ptr<NotificationHost> host,
                            std::shared_ptr<detail::ActivationShared> state,
                            std::promise<ReadyMessage> ready, StopReceiver stop) {
    // The handler holds the host weakly: the host (the application) keeps the handler, and a
    // strong reference back would keep both alive for ever.
    std::weak_ptr<NotificationHost> weak_host = host;
    ActivationHandler handler = [weak_host, state](const std::string& argument) {
        auto live = weak_host.lock();
        if (live && is_activation_argument(argument))
            queue_in(live, *state, argument);
    };
    if (!host->set_activation_handler(std::move(handler))) {
        ready.set_value(std::string(codes::notification_failed));
        return;
    }
    state->registered.store(true);
    ready.set_value(std::nullopt);

    stop.wait();
    state->registered.store(false);
    (void)host->set_activation_handler(nullptr);
}

}  // namespace

bool is_activation_argument(std::string_view text) {
    if (text == all_notifications)
        return true;
    return text.size() == one_notification.size() + identifier_length &&
           text.starts_with(one_notification) &&
           is_identifier_text(text.substr(one_notification.size()));
}

ActivationState::~ActivationState() {
    stop_toast_activator(*this);
}

ActivationResult queue_activation(const std::shared_ptr<NotificationHost>& host,
                                  ActivationState& state, std::string argument) {
    return queue_in(host, *state.shared(), std::move(argument));
}

ActivationResult activate(const std::shared_ptr<NotificationHost>& host, ActivationState& state,
                          std::string argument) {
    if (!is_activation_argument(argument))
        return ActivationResult::invalid_argument;
    return queue_activation(host, state, std::move(argument));
}

void announce_activation(NotificationHost& host) {
    host.show_main_window();
    host.emit(activation_event, nullptr);
}

std::vector<std::string> take_activations(ActivationState& state) {
    auto pending = state.pending().lock();
    if (!pending)
        return {};
    auto& queue = **pending;
    std::vector<std::string> taken(std::make_move_iterator(queue.begin()),
                                   std::make_move_iterator(queue.end()));
    queue.clear();
    return taken;
}

std::expected<void, std::string> start_toast_activator(std::shared_ptr<NotificationHost> host,
                                                       ActivationState& state,
                                                       std::chrono::milliseconds wait) {
    const auto failed = std::unexpected(std::string(codes::notification_failed));
    auto channel = StopChannel::make();
    std::promise<ReadyMessage> ready;
    auto reported = ready.get_future();
    // On every failing path below the sender is dropped, which the thread takes as a stop
    // request: a handler it installs after we gave up is removed again at once.
    try {
        std::thread(toast_activator_thread, std::move(host), state.shared(), std::move(ready),
                    std::move(channel.receiver))
            .detach();
    } catch (const std::system_error&) {
        return failed;
    }
    if (reported.wait_for(wait) != std::future_status::ready)
        return failed;
    ReadyMessage message;
    try {
        message = reported.get();
    } catch (const std::future_error&) {
        return failed;  // the thread ended without reporting
    }
    if (message)
        return std::unexpected(std::move(*message));

    auto stop = state.stop().lock();
    if (!stop)
        return failed;
    **stop = std::move(channel.sender);
    return {};
}

void stop_toast_activator(ActivationState& state) {
    std::optional<StopSender> sender;
    {
        auto stop = state.stop().lock();
        if (!stop)
            return;
        sender = std::exchange(**stop, std::nullopt);
    }
    if (sender)
        sender->send();
}

}  // namespace talvor::notifications
