// Game audio at level start and end: personas, radio, emitters and the level's
// sound memory. For now only the calls the game core makes exist, and they do
// nothing. Main thread unless said otherwise.
#pragma once

// Resets the audio slots 1, 2 and 3. For now nothing.
void audio_level_start();
// Resets the voice personas and registers the synced flags "persona_supress"
// and "Phone Call". For now nothing.
void personas_level_start();
// Resets the radio stations and registers the synced flag
// "mission_sing_alongs". For now nothing.
void radio_level_start();
// Runs the two audio level-start steps. For now nothing.
void audio_emitters_level_start();
// Under the audio lock: stops and releases the level sounds, the level streams
// and the four level soundbank slots. For now nothing.
void audio_level_unload();
// Stops the held sound and releases the finished voice slots (41 slots). For
// now nothing.
void personas_level_end();
