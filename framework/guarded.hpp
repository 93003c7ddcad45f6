// Guarded<T>: a value behind a mutex that is poisoned when a holder unwinds with an exception.
// Services map "poisoned" to their own unavailable code instead of crashing.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <utility>

namespace talvor::fw {

struct Poisoned {};

template <class T>
class Guarded {
public:
    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Holds the mutex; marks the value poisoned if destroyed while an exception unwinds.
    class Lock {
    public:
        Lock(Lock&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_) {}
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) {
                owner_->poisoned_.store(true, std::memory_order_release);
            }
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }
        T& get() const { return owner_->value_; }

    private:
        friend class Guarded;
        explicit Lock(Guarded& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}

        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    // Waits for the mutex; fails when an earlier holder left the value poisoned.
    std::expected<Lock, Poisoned> lock() {
        Lock held(*this);
        if (poisoned_.load(std::memory_order_acquire)) return std::unexpected(Poisoned{});
        return held;
    }

    // lock() with the poisoned case reported as the caller's own error code.
    std::expected<Lock, std::string> lock_or(std::string code) {
        auto held = lock();
        if (!held) return std::unexpected(std::move(code));
        return std::move(*held);
    }

    bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

    // For tests: behave as if a holder had unwound with an exception.
    void poison() { poisoned_.store(true, std::memory_order_release); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

}  // namespace talvor::fw
