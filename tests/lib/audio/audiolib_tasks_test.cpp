#include "lib/audio/audiolib_tasks.h"

#include <gtest/gtest.h>

namespace {

struct counter {
    int runs = 0;
    uint8_t answer = 0;
};

uint8_t count_run(void* user, uint32_t, uint32_t)
{
    counter* c = static_cast<counter*>(user);
    ++c->runs;
    return c->answer;
}

TEST(audiolib_tasks, a_task_answering_nonzero_runs_once_and_is_gone)
{
    audiolib_tasks_reset();
    counter once{0, 1};
    counter always{0, 0};
    ASSERT_EQ(audiolib_task_add(count_run, "once", &once), 0);
    ASSERT_EQ(audiolib_task_add(count_run, nullptr, &always), 0);
    for (int pass = 0; pass < 3; ++pass) {
        audiolib_tasks_run();
    }
    EXPECT_EQ(once.runs, 1);
    EXPECT_EQ(always.runs, 3);
    const char* name = nullptr;
    uint32_t longest = 0;
    EXPECT_FALSE(audiolib_task_find(&once, &name, &longest));
    ASSERT_TRUE(audiolib_task_find(&always, &name, &longest));
    EXPECT_STREQ(name, "UN-NAMED");
}

TEST(audiolib_tasks, the_seventeenth_registration_is_refused_until_one_is_freed)
{
    audiolib_tasks_reset();
    counter c[AUDIOLIB_TASK_COUNT];
    for (counter& each : c) {
        ASSERT_EQ(audiolib_task_add(count_run, "t", &each), 0);
    }
    counter extra;
    EXPECT_EQ(audiolib_task_add(count_run, "t", &extra), -11);
    audiolib_tasks_release_all();
    EXPECT_EQ(audiolib_task_add(count_run, "t", &extra), 0);
}

}  // namespace
