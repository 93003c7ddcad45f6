// The asynchronous runtime's fixed thread pool.
#include "framework/task_pool.hpp"

namespace talvor::fw {

TaskPool::TaskPool(std::size_t threads) : shared_(std::make_shared<Shared>()) {
    if (threads == 0)
        threads = 1;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([shared = shared_] { work(shared); });
}

TaskPool::~TaskPool() {
    shutdown();
}

bool TaskPool::spawn(std::move_only_function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping)
            return false;
        shared_->queue.push_back(std::move(task));
    }
    shared_->wake.notify_one();
    return true;
}

namespace {
// The pool whose worker the calling thread is, if any.
thread_local const std::atomic<bool>* stop_of_this_thread = nullptr;
}  // namespace

bool TaskPool::stopping_here() {
    return stop_of_this_thread && stop_of_this_thread->load(std::memory_order_relaxed);
}

void TaskPool::shutdown() {
    (void)shutdown_within(std::chrono::milliseconds::max());
}

bool TaskPool::shutdown_within(std::chrono::milliseconds limit) {
    std::deque<std::move_only_function<void()>> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        dropped.swap(shared_->queue);
    }
    shared_->wake.notify_all();
    dropped.clear();  // outside the lock: a task's captures may spawn or post on destruction
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(threads_mutex_);
        threads.swap(threads_);
    }
    bool own_thread = false;
    for (auto& thread : threads)
        own_thread = own_thread || thread.get_id() == std::this_thread::get_id();
    bool ended = true;
    if (!own_thread && limit != std::chrono::milliseconds::max()) {
        std::unique_lock lock(shared_->mutex);
        ended = shared_->idle.wait_for(lock, limit, [&] { return shared_->running == 0; });
    }
    for (auto& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id() || !ended) {
            // A task stopping its own pool, or one still running past the limit: the thread
            // ends after its task, on its own.
            thread.detach();
        } else if (thread.joinable()) {
            thread.join();
        }
    }
    return ended;
}

std::size_t TaskPool::pending() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size() + shared_->running;
}

void TaskPool::work(const std::shared_ptr<Shared>& shared) {
    stop_of_this_thread = &shared->stopping;
    for (;;) {
        std::move_only_function<void()> task;
        {
            std::unique_lock lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
            if (shared->queue.empty())
                return;
            task = std::move(shared->queue.front());
            shared->queue.pop_front();
            ++shared->running;
        }
        try {
            task();
        } catch (...) {
            // A task that throws must not take the runtime down; answering is its own affair.
        }
        task = nullptr;
        std::lock_guard lock(shared->mutex);
        if (--shared->running == 0)
            shared->idle.notify_all();
    }
}

}  // namespace talvor::fw
