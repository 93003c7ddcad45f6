// Runs a function on a thread of its own with a chosen stack size and waits for its result:
// building the application context needs more stack than a default thread may have.
#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace talvor::core {

inline constexpr std::size_t context_stack_size = 8u * 1024 * 1024;

struct ThreadFailure {
    enum class Kind {
        not_started,  // the thread could not be created
        panicked,     // the function ended with an exception
    };
    Kind kind;
    std::string message;
};

namespace detail {
// Starts body on a thread with the stack size and joins it; false when it could not start.
bool run_joined_with_stack(std::size_t stack_size, std::function<void()> body);
}  // namespace detail

template <class T>
std::expected<T, ThreadFailure> run_with_stack(std::size_t stack_size,
                                               const std::function<T()>& fn) {
    std::optional<T> result;
    std::string panic;
    bool panicked = false;
    const bool started = detail::run_joined_with_stack(stack_size, [&] {
        try {
            result.emplace(fn());
        } catch (const std::exception& error) {
            panicked = true;
            panic = error.what();
        } catch (...) {
            panicked = true;
            panic = "unknown exception";
        }
    });
    if (!started) {
        return std::unexpected(ThreadFailure{ThreadFailure::Kind::not_started,
                                             "unable to create thread with 8MiB stack"});
    }
    if (panicked || !result) {
        return std::unexpected(ThreadFailure{ThreadFailure::Kind::panicked, panic});
    }
    return std::move(*result);
}

}  // namespace talvor::core
