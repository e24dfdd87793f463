#include "game/interface/logo_videos.h"

#include <cstdint>

#include "game/interface/display_settings.h"

namespace {

// The entry of the logo table being played; 2 is the end.
constexpr int32_t LOGO_POSITION_DONE = 2;
int32_t g_logo_position = LOGO_POSITION_DONE;

}  // namespace

void logo_videos_start()
{
    g_logo_position = 0;
    if (display_settings_skip_intro_video()) {
        g_logo_position = LOGO_POSITION_DONE;
        return;
    }
    // "startup_logos.bik" cannot be opened without a video player: the entry
    // after it is empty, which ends the sequence.
    g_logo_position = LOGO_POSITION_DONE;
}

void logo_videos_update() {}

void logo_video_frame() {}

bool logo_videos_done()
{
    return g_logo_position == LOGO_POSITION_DONE;
}

void logo_videos_stop()
{
    g_logo_position = LOGO_POSITION_DONE;
}
