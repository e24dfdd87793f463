#include "lib/animlib/anim_pose_job.h"

#include <atomic>

#include "lib/animlib/anim_active_internal.h"
#include "lib/animlib/anim_bone_matrix.h"
#include "lib/animlib/anim_pose.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_target_controller.h"
#include "lib/jolib/util/scheduler/scheduler.h"

namespace {

// 250 jobs fill two scheduler lists of 200.
constexpr int32_t k_lists = (ANIM_POSE_JOB_MAX + SCHEDULER_JOBS_PER_LIST - 1) / SCHEDULER_JOBS_PER_LIST;

// Main thread only; a worker reads only the job record it was given, which
// the main thread does not touch again before the finish.
struct pose_job_list {
    anim_pose_job jobs[ANIM_POSE_JOB_MAX];
    int32_t queued = 0;
    int32_t submitted = 0;
    scheduler_job_list* lists[k_lists] = {};
    int32_t list_jobs[k_lists] = {};  // jobs queued into each held list
    int32_t lists_held = 0;
    bool threaded = true;
};
pose_job_list g_pose_jobs;

// A scheduler list of the animation group with room for one more job, taken
// when needed; null when none can be had.
scheduler_job_list* list_with_room()
{
    pose_job_list& l = g_pose_jobs;
    if (l.lists_held > 0 && l.list_jobs[l.lists_held - 1] < static_cast<int32_t>(SCHEDULER_JOBS_PER_LIST)) {
        return l.lists[l.lists_held - 1];
    }
    if (l.lists_held == k_lists || !scheduler_is_started()) {
        return nullptr;
    }
    scheduler_job_list* const list = scheduler_get_list(SCHEDULER_ROLE_GROUP_1);
    if (list == nullptr) {
        return nullptr;
    }
    l.lists[l.lists_held] = list;
    l.list_jobs[l.lists_held] = 0;
    ++l.lists_held;
    return list;
}

// One job: each step looks the instance up again.
void run_job(void* first, void* /*second*/)
{
    const anim_pose_job& job = *static_cast<const anim_pose_job*>(first);
    // The local pose of the largest skeleton, on this thread's stack.
    matrix44 local[ANIM_POSE_MAX_BONES];
    if ((job.steps & ANIM_POSE_STEP_ADVANCE) != 0) {
        if (anim_rig_instance* const inst = anim_rig_instance_from_handle(job.handle)) {
            anim_active_advance(inst, job.time_step, true);
        }
    }
    if ((job.steps & ANIM_POSE_STEP_EVALUATE) != 0) {
        anim_evaluate_pose(job.handle, local, ANIM_POSE_MAX_BONES, job.lod_levels, job.lod_threshold);
    }
    if ((job.steps & ANIM_POSE_STEP_CONTROLLER) != 0 && job.controller != nullptr) {
        anim_target_controller_evaluate(job.controller, job.handle, local);
    }
    if ((job.steps & ANIM_POSE_STEP_BUILD) != 0) {
        anim_build_bone_matrices(job.handle, local, job.lod_levels, job.lod_threshold);
    }
    // Destruction finishes the jobs first, so the instance is still there;
    // should it not be, no record is touched.
    if (anim_rig_instance* const inst = anim_rig_instance_from_handle(job.handle)) {
        inst->flags.fetch_or(ANIM_INSTANCE_EVALUATED, std::memory_order_relaxed);
        // Last: everything the job wrote is published with the clear.
        inst->flags.fetch_and(static_cast<uint8_t>(~ANIM_INSTANCE_JOB_PENDING), std::memory_order_release);
    }
}

}  // namespace

anim_pose_job* anim_pose_job_push()
{
    pose_job_list& l = g_pose_jobs;
    if (l.queued >= ANIM_POSE_JOB_MAX) {
        return nullptr;
    }
    anim_pose_job* const job = &l.jobs[l.queued++];
    *job = anim_pose_job{};
    return job;
}

void anim_pose_job_last()
{
    pose_job_list& l = g_pose_jobs;
    if (!l.threaded && l.queued > 0) {
        l.jobs[l.queued - 1].steps |= ANIM_POSE_STEP_INLINE;
    }
}

void anim_pose_jobs_kick()
{
    pose_job_list& l = g_pose_jobs;
    for (int32_t i = l.submitted; i < l.queued; ++i) {
        anim_pose_job& job = l.jobs[i];
        if (!l.threaded) {
            job.steps |= ANIM_POSE_STEP_INLINE;
        }
        if ((job.steps & ANIM_POSE_STEP_INLINE) != 0) {
            continue;
        }
        scheduler_job_list* const list = list_with_room();
        anim_rig_instance* const inst = anim_rig_instance_from_handle(job.handle);
        if (list == nullptr) {
            job.steps |= ANIM_POSE_STEP_INLINE;
            continue;
        }
        // Pending before the job can start; the scheduler's queue hands the
        // job and this bit over to the worker.
        if (inst != nullptr) {
            inst->flags.fetch_or(ANIM_INSTANCE_JOB_PENDING, std::memory_order_relaxed);
        }
        if (!scheduler_queue_job(run_job, &job, nullptr, list)) {
            if (inst != nullptr) {
                inst->flags.fetch_and(static_cast<uint8_t>(~ANIM_INSTANCE_JOB_PENDING), std::memory_order_relaxed);
            }
            job.steps |= ANIM_POSE_STEP_INLINE;
            continue;
        }
        ++l.list_jobs[l.lists_held - 1];
    }
    for (int32_t i = l.submitted; i < l.queued; ++i) {
        if ((l.jobs[i].steps & ANIM_POSE_STEP_INLINE) != 0) {
            run_job(&l.jobs[i], nullptr);
        }
    }
    l.submitted = l.queued;
}

void anim_pose_jobs_finish()
{
    pose_job_list& l = g_pose_jobs;
    for (int32_t i = 0; i < l.lists_held; ++i) {
        scheduler_wait_list(&l.lists[i]);
        l.list_jobs[i] = 0;
    }
    l.lists_held = 0;
    l.queued = 0;
    l.submitted = 0;
}

void anim_set_threaded_pose_jobs(bool on)
{
    g_pose_jobs.threaded = on;
}

bool anim_threaded_pose_jobs()
{
    return g_pose_jobs.threaded;
}
