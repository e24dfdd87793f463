// Where the full-screen videos send their sound. Main thread.
#pragma once

/// Routes the video player's sound output through the game's audio. For now
/// no video plays, so there is nothing to route.
void video_set_sound_system();
