// Guarded<T>: poisoning by an unwinding holder, and each service's own code for it.
#include "framework/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace fw = talvor::fw;

TEST(Guarded, UnwindingHolderPoisonsAndServicesMapTheirCode) {
    fw::Guarded<int> value(1);
    {
        auto held = value.lock();
        ASSERT_TRUE(held.has_value());
        **held = 2;
    }
    EXPECT_FALSE(value.is_poisoned());
    try {
        auto held = value.lock();
        **held = 3;
        throw std::runtime_error("body failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(value.is_poisoned());
    EXPECT_FALSE(value.lock().has_value());
    EXPECT_EQ(value.lock_or("STORAGE_UNAVAILABLE").error(), "STORAGE_UNAVAILABLE");
}

TEST(Guarded, PoisonOnPurposeAndLockInsideCatchIsNotPoisoning) {
    fw::Guarded<int> value(0);
    try {
        throw std::runtime_error("x");
    } catch (...) {
        // Taking and releasing the lock while an exception is being handled is not unwinding.
        auto held = value.lock();
        ASSERT_TRUE(held.has_value());
    }
    EXPECT_FALSE(value.is_poisoned());
    value.poison();
    EXPECT_EQ(value.lock_or("AUTH_UNAVAILABLE").error(), "AUTH_UNAVAILABLE");
}
