// The game's global audio events. For now the audio event system is not
// built: posting an event does nothing (a test trace records it).
#pragma once

/// Posts the event that pauses the game sound.
void audio_post_pause_event();
/// Posts the event that brings the game sound back, chosen by the screen
/// fade's target.
void audio_post_fade_state_event();
