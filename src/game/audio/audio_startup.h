// The game audio's start-up: radio, the audio thread and the personas. For
// now nothing is loaded or started: the calls exist and do nothing. Main
// thread.
#pragma once

// Reads radio_stations.xtbl, radio_events.xtbl and commercial_events.xtbl.
void radio_init();

// Starts the "audio thread".
void start_audio_thread();

// Reads audio_personas.xtbl and persona_radio_prefs.xtbl.
void personas_init();
