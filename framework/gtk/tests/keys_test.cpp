// Which virtual keys become which GDK key values, and the modifier state each record carries.
#include <gtest/gtest.h>

#include "framework/gtk/keys.hpp"

using namespace talvor::fw::gtk;

// Checks the two lookups that turn virtual keys into GDK input; letter codes 0x41 to 0x5A give
// lowercase values, while 0x40 and 0x5B, just outside that range, give none.
TEST(Keys, EditingKeysMapToTheirKeyValues) {
    const struct {
        std::uint16_t virtual_key;
        std::optional<guint> keyval;
    } cases[] = {
        {0x11, GDK_KEY_Control_L}, {0x5A, GDK_KEY_z},    {0x59, GDK_KEY_y},    {0x58, GDK_KEY_x},
        {0x43, GDK_KEY_c},         {0x56, GDK_KEY_v},    {0x41, GDK_KEY_a},    {0x40, std::nullopt},
        {0x5B, std::nullopt},      {0x10, std::nullopt}, {0x61, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyval_for_virtual_key(c.virtual_key), c.keyval);
}

// Both comparisons are exact: false gives no modifier bits, true the control bit alone.
TEST(Keys, RecordsAfterCtrlDownCarryTheControlModifier) {
    EXPECT_EQ(modifier_state_before(false), 0);
    EXPECT_EQ(modifier_state_before(true), GDK_CONTROL_MASK);
}
