// Full-screen video playback, game state 7.
#pragma once

void video_state_register();
