// The game's audio start-up: the audio library with the game's settings,
// its tables and its threads. Main thread.
#pragma once

/// Starts the game's audio. For now the game plays no sound: the audio
/// library is started by the parts that play (the self-check), not here.
void game_audio_init();
