// The game's audio start-up and shutdown: the audio library started with the
// game's settings on the "audio" pool, and the sound output following the
// window. Main thread.
#pragma once

/// Starts the audio library. A library that cannot start (no "audio" pool,
/// no output device even through the dummy driver) leaves the game silent
/// with one line on the debug output; the start-up goes on either way.
void game_audio_init();

/// Shuts the audio library down when game_audio_init started it; nothing
/// otherwise. game_audio_init may run again afterwards.
void game_audio_shutdown();

/// True once game_audio_init has run (whether or not sound plays), until
/// game_audio_shutdown.
bool game_audio_initialised();
/// The sound-output flag: set at load, cleared for the run when the library
/// failed to start.
bool game_audio_sound_output();
