// The runtime's pool at the end of the program: its tasks learn that it stops, and the wait for
// one that does not give up is bounded.
#include "framework/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace fw = talvor::fw;
using namespace std::chrono_literals;

namespace {

TEST(TaskPool, ATaskThatAsksGivesUpWhenThePoolStops) {
    EXPECT_FALSE(fw::TaskPool::stopping_here()) << "not a pool's thread";
    fw::TaskPool pool(2);
    std::promise<bool> before;
    std::promise<void> running;
    std::atomic<bool> gave_up{false};
    ASSERT_TRUE(pool.spawn([&] {
        before.set_value(fw::TaskPool::stopping_here());
        running.set_value();
        while (!fw::TaskPool::stopping_here())
            std::this_thread::sleep_for(1ms);
        gave_up = true;
    }));
    running.get_future().wait();
    EXPECT_FALSE(before.get_future().get());
    EXPECT_TRUE(pool.shutdown_within(30s));
    EXPECT_TRUE(gave_up);
    EXPECT_FALSE(pool.spawn([] {})) << "a stopped pool takes no more work";
}

// The program's end waits for running work; it must go on as soon as the last task ends, not
// at the bound (every end would otherwise take all of it).
TEST(TaskPool, TheWaitEndsWhenTheLastTaskDoes) {
    fw::TaskPool pool(2);
    std::promise<void> running;
    std::promise<void> release;
    auto released = release.get_future().share();
    ASSERT_TRUE(pool.spawn([&running, released] {
        running.set_value();
        released.wait();
    }));
    running.get_future().wait();
    auto waited = std::async(std::launch::async, [&] { return pool.shutdown_within(24h); });
    EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout) << "a task still runs";
    release.set_value();
    // Far within the bound: the wait was woken.
    ASSERT_EQ(waited.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(waited.get());
}

TEST(TaskPool, TheWaitForATaskThatDoesNotGiveUpIsBounded) {
    // Shared with the task, whose thread outlives the pool's wait.
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::promise<void> running;
    {
        fw::TaskPool pool(1);
        ASSERT_TRUE(pool.spawn([released, done, &running] {
            running.set_value();
            released.wait();
            done->set_value();
        }));
        running.get_future().wait();
        EXPECT_FALSE(pool.shutdown_within(50ms));
    }
    // The pool is gone; its task ends by itself once let go.
    release->set_value();
    EXPECT_EQ(finished.wait_for(30s), std::future_status::ready);
}

}  // namespace
