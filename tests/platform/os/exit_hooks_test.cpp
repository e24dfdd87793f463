#include <gtest/gtest.h>

#include <cstdio>

#include "platform/os/os.h"

namespace {

void hook_a(uint32_t position)
{
    std::fprintf(stderr, "A%u ", position);
}
void hook_b(uint32_t position)
{
    std::fprintf(stderr, "B%u ", position);
}
void hook_c(uint32_t position)
{
    std::fprintf(stderr, "C%u ", position);
}

TEST(exit_hooks_death_test, run_last_registered_first_with_their_positions)
{
    // The hooks are registered in the child only: this process never exits
    // through them.
    EXPECT_EXIT(
        {
            os_register_exit_hook(hook_a);
            os_register_exit_hook(hook_b);
            os_register_exit_hook(hook_c);
            os_exit(7);
        },
        ::testing::ExitedWithCode(7), "C3 B2 A1 ");
}

TEST(exit_hooks_death_test, refuses_null_and_hooks_beyond_the_limit)
{
    EXPECT_EXIT(
        {
            bool ok = !os_register_exit_hook(nullptr);
            for (uint32_t i = 0; i < OS_EXIT_HOOK_MAX; ++i) {
                ok = ok && os_register_exit_hook([](uint32_t) {});
            }
            ok = ok && !os_register_exit_hook(hook_a);
            std::fprintf(stderr, ok ? "limits held" : "limits broken");
            os_exit(0);
        },
        ::testing::ExitedWithCode(0), "^limits held$");
}

}  // namespace
