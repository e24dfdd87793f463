#include "game/objects/distance_fade.h"

#include <algorithm>

#include "game/gamewide/game_view.h"
#include "lib/jolib/util/time/time_source.h"

namespace {

uint32_t g_fade_frame = 0;

}  // namespace

void distance_fade_reset(distance_fade* fade)
{
    *fade = distance_fade{0.0f, 1.0f, 0, DISTANCE_FADE_UNDECIDED, 4, 0, 0, DISTANCE_FADE_THRESHOLD};
}

void distance_fade_update(distance_fade* fade, const vector3& position)
{
    if (fade->frame_id == g_fade_frame) {
        return;
    }
    fade->frame_id = g_fade_frame;
    fade->distance =
        fade->kind == DISTANCE_FADE_KIND_HORIZONTAL ? camera_distance_flat(position) : camera_distance(position);
    const bool out = fade->mode == DISTANCE_FADE_MODE_FORCE_OUT || fade->distance > fade->threshold;
    const int32_t now = time_source_ms();
    switch (fade->state) {
        case DISTANCE_FADE_SHOWN:
            if (out) {
                fade->state = DISTANCE_FADE_FADING_OUT;
                fade->start_time = now;
            }
            break;
        case DISTANCE_FADE_FADED_OUT:
            if (!out) {
                fade->state = DISTANCE_FADE_FADING_IN;
                fade->start_time = now;
            }
            break;
        case DISTANCE_FADE_UNDECIDED:
            fade->state = out ? DISTANCE_FADE_FADED_OUT : DISTANCE_FADE_SHOWN;
            fade->alpha = out ? 0.0f : 1.0f;
            break;
        default:
            break;
    }
    if (fade->state != DISTANCE_FADE_FADING_IN && fade->state != DISTANCE_FADE_FADING_OUT) {
        return;
    }
    const int32_t elapsed = now - fade->start_time;
    if (elapsed < DISTANCE_FADE_MS) {
        const float progress = std::clamp(static_cast<float>(elapsed) / DISTANCE_FADE_MS, 0.0f, 1.0f);
        fade->alpha = fade->state == DISTANCE_FADE_FADING_IN ? progress : 1.0f - progress;
    } else if (fade->state == DISTANCE_FADE_FADING_IN) {
        fade->state = DISTANCE_FADE_SHOWN;
        fade->alpha = 1.0f;
    } else {
        fade->state = DISTANCE_FADE_FADED_OUT;
        fade->alpha = 0.0f;
    }
}

void distance_fade_set_kind(distance_fade* fade, uint8_t kind)
{
    fade->kind = kind;
}

void distance_fade_set_distance(distance_fade* fade, float threshold)
{
    fade->threshold = threshold;
}

void distance_fade_next_frame()
{
    if (++g_fade_frame == 0) {
        g_fade_frame = 1;
    }
}

void distance_fade_set_frame(uint32_t frame_id)
{
    g_fade_frame = frame_id;
}

uint32_t distance_fade_frame()
{
    return g_fade_frame;
}
