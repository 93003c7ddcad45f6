// Starting and joining a POSIX thread with a given stack size.
#include "core/large_stack.hpp"

#include <pthread.h>

namespace talvor::core::detail {

namespace {

// `argument` points at the caller's own `body`, which outlives this thread only because the caller
// joins it before returning.
void* thread_entry(void* argument) {
    (*static_cast<std::function<void()>*>(argument))();
    return nullptr;
}

}  // namespace

bool run_joined_with_stack(std::size_t stack_size, std::function<void()> body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    // A refused size leaves `sized` false and skips pthread_create, so the body never runs on a
    // smaller default stack.
    const bool sized = pthread_attr_setstacksize(&attributes, stack_size) == 0;
    pthread_t thread;
    const bool created = sized && pthread_create(&thread, &attributes, thread_entry, &body) == 0;
    pthread_attr_destroy(&attributes);
    if (!created)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace talvor::core::detail
