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

void TaskPool::shutdown() {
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
    for (auto& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // a task stopping its own pool: the thread ends after the task
        } else if (thread.joinable()) {
            thread.join();
        }
    }
}

std::size_t TaskPool::pending() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size() + shared_->running;
}

void TaskPool::work(const std::shared_ptr<Shared>& shared) {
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
        --shared->running;
    }
}

}  // namespace talvor::fw
