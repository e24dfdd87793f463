// Game audio's per-pass and frame steps and the in-game state's events. For
// now no sound plays: they do nothing. Main thread.
#pragma once

// Game audio (for now nothing).
void audio_gameplay_update();
// Audio emitters (for now nothing).
void audio_emitters_update();
// Captures the listener for the audio thread (for now nothing).
void audio_listener_capture();
// Radio (for now nothing).
void radio_update();
// Vehicle horns and alarms (for now nothing).
void vehicle_alarm_update();
// Collects the listener data and hands it to the job scheduler (for now
// nothing).
void audio_listener_frame();
// Posts the event for leaving the game (for now nothing).
void audio_leave_game_event();
// Stops the game's sounds (for now nothing).
void game_sounds_stop();
// Stops a pending city-load sound (for now nothing).
void city_load_sound_stop();
