// The post-processing values the scene holds for the next frame (written by
// the effects' finalize task before the hand-over; the frame pipeline reads
// them after it). Main thread until the hand-over.
#pragma once

struct rl_post_process_params;

rl_post_process_params* scene_get_post_process_params();
