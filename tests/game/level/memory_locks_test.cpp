#include "game/level/memory_locks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(allocator_strdup, copies_into_the_allocator_and_refuses_what_it_cannot)
{
    fixed_mempool<16> small("strdup test", 1);
    char* const copy = allocator_strdup("lamp", &small);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "lamp");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 4, 0u);
    EXPECT_EQ(allocator_strdup(nullptr, &small), nullptr);
    EXPECT_EQ(allocator_strdup("a name longer than the pool", &small), nullptr);
    EXPECT_EQ(allocator_strdup("lamp", nullptr), nullptr);
}

}  // namespace
