// The asynchronous runtime: a small fixed pool of threads running tasks in submission order.
// Tasks may block on I/O; an exception escaping a task is caught and dropped. A task that may
// wait long (a transfer over the network) asks stopping_here() as it waits, and gives up once
// its pool is shutting down, so that the end of the program is not held by it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace talvor::fw {

class TaskPool {
  public:
    explicit TaskPool(std::size_t threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // False after shutdown.
    bool spawn(std::move_only_function<void()> task);
    // Stops taking tasks, drops the queued ones, waits for the running ones. A worker calling
    // it only stops the pool (it cannot wait for itself).
    void shutdown();
    // The same, waiting at most `limit` for the running tasks: false when some still ran then
    // (their threads are left to end by themselves; the caller ends the process).
    bool shutdown_within(std::chrono::milliseconds limit);
    // Whether the pool whose task runs on the calling thread is shutting down; false on any
    // thread that is not a pool's.
    static bool stopping_here();
    // Tasks queued or running.
    std::size_t pending() const;

  private:
    // Shared with the workers, so that a worker detached by its own task's shutdown still has
    // its queue when it finishes.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::move_only_function<void()>> queue;
        std::size_t running = 0;
        // Set under the mutex; read without it by the tasks (stopping_here).
        std::atomic<bool> stopping{false};
        std::condition_variable idle;  // running fell to none
    };
    static void work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::mutex threads_mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace talvor::fw
