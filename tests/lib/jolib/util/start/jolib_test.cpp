#include "lib/jolib/util/start/jolib.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/time/os_timer.h"

namespace {

TEST(jolib, default_settings)
{
    jolib_settings s;
    std::memset(&s, 0xAB, sizeof s);
    jolib_settings_default(&s);
    EXPECT_EQ(s.string_table_text_capacity, 512'000u);
    EXPECT_EQ(s.font_capacity, 6u);
    EXPECT_EQ(s.font_alias_capacity, 6u);
    EXPECT_EQ(s.file_records, 128u);
    EXPECT_EQ(s.flags, 0);
}

// The core library starts once per process, so its whole start is one test.
TEST(jolib, init_copies_settings_names_from_the_allocator_and_starts_once)
{
    alignas(16) static uint8_t block[256];
    mempool pool(block, sizeof block, "jolib", 16, 0);

    jolib_settings s;
    jolib_settings_default(&s);
    s.font_capacity = 16;
    s.flags = JOLIB_FLAG_KEYBOARD | JOLIB_FLAG_MOUSE;

    EXPECT_FALSE(jolib_init("jolib", nullptr, false, &s, nullptr, nullptr, nullptr)) << "no allocator";
    // No file system to start yet: asking for it fails the start.
    EXPECT_FALSE(jolib_init("jolib", &pool, true, &s, nullptr, nullptr, nullptr));
    pool.release_all();

    ASSERT_TRUE(jolib_init("jolib", &pool, false, &s, nullptr, nullptr, nullptr));
    EXPECT_EQ(pool.used_bytes(), 6u) << "the name and its terminator come from the allocator";
    EXPECT_STREQ(jolib_name(), "jolib");
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(jolib_name()), block);
    EXPECT_EQ(jolib_get_settings().font_capacity, 16u);
    EXPECT_EQ(jolib_get_settings().flags, JOLIB_FLAG_KEYBOARD | JOLIB_FLAG_MOUSE);
    EXPECT_EQ(os_timer_frequency(), os_perf_frequency());

    // Later calls change nothing.
    jolib_settings other;
    jolib_settings_default(&other);
    EXPECT_TRUE(jolib_init("other", &pool, true, &other, nullptr, nullptr, nullptr));
    EXPECT_EQ(pool.used_bytes(), 6u);
    EXPECT_STREQ(jolib_name(), "jolib");
    EXPECT_EQ(jolib_get_settings().font_capacity, 16u);

    EXPECT_EQ(jolib_default_pool(), nullptr);
    jolib_set_default_pool(&pool);
    EXPECT_EQ(jolib_default_pool(), &pool);
    jolib_set_default_pool(nullptr);
}

}  // namespace
