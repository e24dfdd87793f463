// Pose jobs: for each animated object of a frame, the time advance, the pose
// evaluation, the target controller and the bone-matrix build as one job on
// the scheduler's animation group, so that the objects are posed in
// parallel while the main thread goes on.
//
// Main thread: push jobs (at most 250 a frame), fill them, kick (as often
// as wanted); before anyone reads an instance's matrices, finish. Between
// kick and finish a job owns its instance: the instance is pending (flag
// bit 1) until the job ends, and the playback calls refuse to write it. A
// job that the scheduler cannot take (not started, no list free, a list
// full) runs inline in the kick, so no instance stays pending.
#pragma once

#include <cstdint>

struct anim_target_controller;

constexpr int32_t ANIM_POSE_JOB_MAX = 250;

// Steps of a job.
constexpr int32_t ANIM_POSE_STEP_ADVANCE = 0x1;
constexpr int32_t ANIM_POSE_STEP_EVALUATE = 0x2;
constexpr int32_t ANIM_POSE_STEP_CONTROLLER = 0x4;
constexpr int32_t ANIM_POSE_STEP_BUILD = 0x8;
constexpr int32_t ANIM_POSE_STEP_INLINE = 0x10;  // runs on the kicking thread

/// One pose job, filled by the caller after anim_pose_job_push.
struct anim_pose_job {
    anim_target_controller* controller;
    const int32_t* lod_levels;  // per skeleton bone, or null for every bone
    int32_t handle;             // the rig instance
    float time_step;            // seconds
    int32_t lod_threshold;
    int32_t steps;
};

// The next job of the frame, zeroed and counted queued; null when 250 are
// queued.
anim_pose_job* anim_pose_job_push();
// With threaded pose jobs off, marks the last queued job inline.
void anim_pose_job_last();
// Hands the jobs queued since the previous kick to the animation group and
// runs the inline ones, in list order, once the others are queued.
void anim_pose_jobs_kick();
// Waits for every job kicked this frame and gives the scheduler's lists
// back; the job list starts empty again.
void anim_pose_jobs_finish();
// The process-wide switch (on at start): off makes every job inline.
void anim_set_threaded_pose_jobs(bool on);
bool anim_threaded_pose_jobs();
