// Clip recording as the multiplayer core sees it: while a clip is being
// recorded, sent messages go to the recorder instead of the network.
#pragma once

#include <cstdint>

struct multi_connection;

// For now no clip is ever recorded: always false.
bool machinima_is_recording();
// For now the recorder keeps nothing: the message is dropped.
void machinima_record_message(const uint8_t* bytes, uint32_t length);
// Whether a replication update could not hold everything while recording;
// set by the update builder while recording, so for now never.
bool machinima_more_pending();
void machinima_set_more_pending(bool pending);
// Playback as the clip player reports it: a clip plays in clip states 2
// and 3; it advances while the playback step is 5, 6 or 7. No clip player
// runs yet, so these answer false unless a test sets the state.
bool machinima_is_playing();
bool machinima_playback_active();
bool machinima_playback_clock_runs();
// The net id the clip player keeps for the recording player's entry (0:
// none). Callers consult it only while a clip plays, and when playback
// ends, to spare that entry.
uint16_t machinima_reserved_net_id();
// Tells the recorder that the message being recorded is an update; for now
// nothing records.
void machinima_set_update_flag();
// This machine's connection in the current session (the first one in use
// that is marked local); null while the multiplayer core is not running or
// there is none.
multi_connection* multi_get_local_connection();

// ---- for tests ----
// Sets the clip player's state as the multiplayer core reads it: the clip
// state (2 and 3 play; not 1, which would route every send to the
// recorder), the playback step, and the net id of the recording player.
void machinima_set_playback(uint8_t clip_state, uint8_t play_step, uint16_t recorded_net_id);
