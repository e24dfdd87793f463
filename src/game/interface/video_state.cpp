#include "game/interface/video_state.h"

#include "game/gamewide/game_state.h"

namespace {

// Steps the video being played. For now there is no video layer: nothing
// plays.
void video_state_update() {}

}  // namespace

void video_state_register()
{
    game_state_callbacks callbacks{};
    callbacks.update = video_state_update;
    game_state_register(GAME_STATE_VIDEO, callbacks, false);
}

void video_state_frame() {}
