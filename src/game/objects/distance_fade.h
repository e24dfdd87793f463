// A distance-driven fade: an object fades out beyond a threshold distance
// from the camera and back in within it, over 350 ms of the real-time timer.
// An object steps its fade at most once per frame: the fade stores the
// process-wide fade frame id it last ran for and does nothing until the
// frame function moves that id on (distance_fade_next_frame). Main thread
// only.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

// distance_fade::state.
constexpr uint8_t DISTANCE_FADE_SHOWN = 0;
constexpr uint8_t DISTANCE_FADE_FADING_IN = 1;
constexpr uint8_t DISTANCE_FADE_FADING_OUT = 2;
constexpr uint8_t DISTANCE_FADE_FADED_OUT = 3;
constexpr uint8_t DISTANCE_FADE_UNDECIDED = 4;
// distance_fade::mode that forces fading out.
constexpr uint8_t DISTANCE_FADE_MODE_FORCE_OUT = 2;
// distance_fade::kind measuring in the horizontal plane.
constexpr uint8_t DISTANCE_FADE_KIND_HORIZONTAL = 1;
constexpr int32_t DISTANCE_FADE_MS = 350;
constexpr float DISTANCE_FADE_THRESHOLD = 100.0f;  // metres, the fourth of 10, 20, 40, 100

struct distance_fade {
    float distance;      // from the camera at the last step
    float alpha;         // 0 to 1
    int32_t start_time;  // ms of the real-time timer when a transition began
    uint8_t state;       // DISTANCE_FADE_*
    uint8_t mode;
    uint8_t kind;
    uint32_t frame_id;  // the fade frame id it last ran for
    float threshold;    // metres
};

// The state an object starts from (undecided, alpha 1, frame id 0, 100 m).
void distance_fade_reset(distance_fade* fade);
// Steps the fade for an object at `position` when the fade frame id has
// moved since its last step.
void distance_fade_update(distance_fade* fade, const vector3& position);
void distance_fade_set_kind(distance_fade* fade, uint8_t kind);
void distance_fade_set_distance(distance_fade* fade, float threshold);

// Moves the process-wide fade frame id on, once per frame (the frame
// function calls it); it skips 0 when it wraps, so a fade fresh from its
// reset always steps on its first update.
void distance_fade_next_frame();
// Sets the id (0 when a world opens).
void distance_fade_set_frame(uint32_t frame_id);
uint32_t distance_fade_frame();
