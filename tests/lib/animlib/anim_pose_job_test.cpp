// Pose jobs on the scheduler's animation group: threaded and inline runs
// give the same bits, inline jobs run in the kick after the threaded ones
// are queued, 250 jobs fit two scheduler lists, the pending window refuses
// writes, and jobs never get lost when the scheduler cannot take them.
#include "lib/animlib/anim_pose_job.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "anim_test_active.h"
#include "lib/animlib/anim_pose.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/jolib/util/threads/thread.h"

namespace {

constexpr uint8_t k_job_bits = ANIM_INSTANCE_JOB_PENDING | ANIM_INSTANCE_EVALUATED;

class thread_table_environment : public ::testing::Environment {
public:
    void SetUp() override { thread_table_init(nullptr, nullptr); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new thread_table_environment);

// Keeps both workers of the animation group busy until released, so that
// queued pose jobs wait.
class group_blocker {
public:
    group_blocker()
    {
        list_ = scheduler_get_list(SCHEDULER_ROLE_GROUP_1);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(scheduler_queue_job(hold, this, nullptr, list_));
        }
        while (started_.load() < 2) {
            std::this_thread::yield();
        }
    }
    // Lets the held workers go; the list is given back by release.
    void let_go() { released_.store(true); }
    void release()
    {
        let_go();
        scheduler_wait_list(&list_);
    }
    ~group_blocker()
    {
        if (list_ != nullptr) {
            release();
        }
    }

private:
    static void hold(void* self, void*)
    {
        auto* const b = static_cast<group_blocker*>(self);
        b->started_.fetch_add(1);
        while (!b->released_.load()) {
            std::this_thread::yield();
        }
    }
    scheduler_job_list* list_ = nullptr;
    std::atomic<int> started_{0};
    std::atomic<bool> released_{false};
};

// Humanoid instances playing walk and run in step and wave on layer 1, each
// from its own phase, with the scheduler started.
class pose_jobs : public active_test {
protected:
    void SetUp() override
    {
        active_test::SetUp();
        block = std::make_unique<uint8_t[]>(scheduler_memory_needed());
        pool.init(block.get(), scheduler_memory_needed(), "pose job test", 16, 0);
        ASSERT_TRUE(scheduler_start(&pool));
        anim_set_threaded_pose_jobs(true);
        walk = sample("walk");
        run = sample("run");
        wave = sample("wave");
        ASSERT_TRUE(anim_clip_add_trigger(wave, step, 10));
    }
    void TearDown() override
    {
        anim_pose_jobs_finish();
        scheduler_stop();
        anim_set_threaded_pose_jobs(true);
        active_test::TearDown();
    }

    int32_t make_walker(int32_t i)
    {
        const int32_t h = anim_rig_instance_create(rig, 1);
        EXPECT_GE(h, 0);
        EXPECT_TRUE(anim_alloc_pose(h));
        anim_set_phase(h, static_cast<float>(i % 17) / 17.0f);
        anim_play_synced(h, walk, 1.0f - 0.004f * static_cast<float>(i % 100), 0, 1.0f, -1.0f);
        anim_play_synced(h, run, 0.3f + 0.005f * static_cast<float>(i % 100), 0, 1.0f, -1.0f);
        anim_play(h, wave, ANIM_FLAG_LAYER_1 | ANIM_FLAG_WRAP, 0.01f * static_cast<float>(i), 1.0f, 1.0f, -1.0f, -1.0f);
        return h;
    }

    static void push(int32_t h, int32_t steps = ANIM_POSE_STEP_ADVANCE | ANIM_POSE_STEP_EVALUATE | ANIM_POSE_STEP_BUILD)
    {
        anim_pose_job* const job = anim_pose_job_push();
        ASSERT_NE(job, nullptr);
        job->handle = h;
        job->time_step = k_frame_seconds;
        job->steps = steps;
    }

    static uint8_t flags_of(int32_t h) { return anim_rig_instance_from_handle(h)->flags.load(); }

    // Ten frames of jobs for the instances; what they leave behind.
    std::vector<uint8_t> ten_frames(const std::vector<int32_t>& handles)
    {
        for (int frame = 0; frame < 10; ++frame) {
            for (const int32_t h : handles) {
                push(h);
            }
            anim_pose_jobs_kick();
            anim_pose_jobs_finish();
        }
        std::vector<uint8_t> out;
        for (const int32_t h : handles) {
            const anim_rig_instance* const inst = anim_rig_instance_from_handle(h);
            const auto* m = reinterpret_cast<const uint8_t*>(inst->model);
            out.insert(out.end(), m, m + sizeof(matrix43) * static_cast<size_t>(inst->skeleton->bone_count));
            for (int32_t i = 0; i < inst->active_count; ++i) {
                anim_active_entry e = inst->active[i];
                e.id = 0;  // ids differ between the runs
                const auto* b = reinterpret_cast<const uint8_t*>(&e);
                out.insert(out.end(), b, b + sizeof e);
            }
            const auto* p = reinterpret_cast<const uint8_t*>(&inst->phase);
            out.insert(out.end(), p, p + sizeof inst->phase);
        }
        return out;
    }

    std::unique_ptr<uint8_t[]> block;
    mempool pool{"pose job test"};
    int32_t walk = -1;
    int32_t run = -1;
    int32_t wave = -1;
};

TEST_F(pose_jobs, threaded_jobs_give_the_same_bits_as_inline_ones)
{
    constexpr int32_t k_count = 150;
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < k_count; ++i) {
        handles.push_back(make_walker(i));
    }
    const std::vector<uint8_t> threaded = ten_frames(handles);
    for (const int32_t h : handles) {
        EXPECT_EQ(flags_of(h) & ANIM_INSTANCE_JOB_PENDING, 0);
        EXPECT_NE(flags_of(h) & ANIM_INSTANCE_EVALUATED, 0);
        anim_rig_instance_destroy(h);
    }
    handles.clear();
    anim_set_threaded_pose_jobs(false);
    for (int32_t i = 0; i < k_count; ++i) {
        handles.push_back(make_walker(i));
    }
    const std::vector<uint8_t> inline_run = ten_frames(handles);
    ASSERT_EQ(threaded.size(), inline_run.size());
    EXPECT_EQ(std::memcmp(threaded.data(), inline_run.data(), threaded.size()), 0);
}

TEST_F(pose_jobs, an_inline_job_runs_in_the_kick_after_the_threaded_ones_are_queued)
{
    const int32_t a = make_walker(1);
    const int32_t b = make_walker(2);
    const int32_t c = make_walker(3);
    group_blocker blocker;
    push(a);
    push(b, ANIM_POSE_STEP_ADVANCE | ANIM_POSE_STEP_EVALUATE | ANIM_POSE_STEP_INLINE);
    push(c);
    anim_pose_jobs_kick();
    EXPECT_EQ(flags_of(b), ANIM_INSTANCE_EVALUATED) << "ran in the kick, never pending";
    for (const int32_t h : {a, c}) {
        EXPECT_EQ(flags_of(h), ANIM_INSTANCE_JOB_PENDING) << "queued, waiting for a worker";
    }
    // While pending: every write refuses.
    EXPECT_EQ(anim_play(a, walk, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
    EXPECT_EQ(anim_play_synced(a, wave, 1.0f, 0, 1.0f, 0.0f), -1);
    const anim_active_entry before = anim_rig_instance_from_handle(a)->active[0];
    EXPECT_EQ(anim_crossfade(a, before.id << 4, wave, 0.2f), -1);
    anim_stop(a, before.id << 4, 0.0f);
    anim_set_target_weight(a, before.id << 4, 0.1f);
    anim_set_phase(a, 0.9f);
    EXPECT_EQ(std::memcmp(&before, &anim_rig_instance_from_handle(a)->active[0], sizeof before), 0);

    blocker.release();
    anim_pose_jobs_finish();
    for (const int32_t h : {a, b, c}) {
        EXPECT_EQ(flags_of(h), ANIM_INSTANCE_EVALUATED);
    }
    EXPECT_NE(anim_play(a, walk, ANIM_FLAG_NEW_ENTRY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
    anim_set_phase(a, 0.9f);
    EXPECT_EQ(anim_get_phase(a), 0.9f);
}

TEST_F(pose_jobs, two_hundred_and_fifty_jobs_fill_two_lists_and_the_next_push_is_refused)
{
    std::vector<uint8_t> prop_block = rig_block(sample_rig("prop3"));
    const anim_rig* const prop = anim_rig_register("prop3", -1, prop_block.data(), prop_block.size(), false);
    ASSERT_NE(prop, nullptr);
    const std::vector<uint32_t> bones = all_bones(3);
    ASSERT_EQ(anim_skeleton_register(3, 3, bones.data()), 3);
    const int32_t spin = sample("prop3_spin");
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < ANIM_POSE_JOB_MAX; ++i) {
        const int32_t h = anim_rig_instance_create(prop, 3);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(anim_alloc_pose(h));
        anim_play(h, spin, ANIM_FLAG_WRAP, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
        handles.push_back(h);
    }
    group_blocker blocker;
    // Two batches: 120 then 130 (the first list fills at 200 in the second).
    for (int32_t i = 0; i < ANIM_POSE_JOB_MAX; ++i) {
        push(handles[static_cast<size_t>(i)]);
        if (i == 119) {
            anim_pose_jobs_kick();
        }
    }
    EXPECT_EQ(anim_pose_job_push(), nullptr);
    anim_pose_jobs_kick();
    // Had a list taken a 201st job, it would have run inline: none has.
    int32_t pending = 0;
    for (const int32_t h : handles) {
        pending += (flags_of(h) & k_job_bits) == ANIM_INSTANCE_JOB_PENDING ? 1 : 0;
    }
    EXPECT_EQ(pending, ANIM_POSE_JOB_MAX);
    blocker.release();
    anim_pose_jobs_finish();
    for (const int32_t h : handles) {
        EXPECT_EQ(flags_of(h) & k_job_bits, ANIM_INSTANCE_EVALUATED);
    }
    EXPECT_NE(anim_pose_job_push(), nullptr) << "the finish empties the list";
}

TEST_F(pose_jobs, without_threads_or_a_scheduler_every_job_runs_in_the_kick)
{
    const int32_t a = make_walker(1);
    const int32_t b = make_walker(2);
    anim_set_threaded_pose_jobs(false);
    push(a);
    anim_pose_job_last();
    push(b);
    anim_pose_jobs_kick();
    EXPECT_EQ(flags_of(a), ANIM_INSTANCE_EVALUATED);
    EXPECT_EQ(flags_of(b), ANIM_INSTANCE_EVALUATED);
    anim_pose_jobs_finish();

    anim_set_threaded_pose_jobs(true);
    scheduler_stop();
    anim_clear_evaluated(a);
    push(a);
    anim_pose_jobs_kick();
    EXPECT_EQ(flags_of(a), ANIM_INSTANCE_EVALUATED);
    anim_pose_jobs_finish();
}

TEST_F(pose_jobs, destroying_a_pending_instance_finishes_the_jobs_first)
{
    const int32_t a = make_walker(1);
    const int32_t b = make_walker(2);
    group_blocker blocker;
    push(a);
    push(b);
    anim_pose_jobs_kick();
    ASSERT_EQ(flags_of(a), ANIM_INSTANCE_JOB_PENDING);
    // The workers go on while the destroy waits for them; under the
    // sanitizers a job writing a freed pose would show.
    std::thread later([&blocker] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        blocker.let_go();
    });
    anim_rig_instance_destroy(a);
    later.join();
    EXPECT_EQ(anim_rig_instance_from_handle(a), nullptr);
    blocker.release();
    // A job whose instance is gone touches nothing.
    push(a);
    push(b);
    anim_pose_jobs_kick();
    anim_pose_jobs_finish();
    EXPECT_EQ(flags_of(b), ANIM_INSTANCE_EVALUATED);
}

}  // namespace
