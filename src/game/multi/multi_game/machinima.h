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
// For now no clip is ever played back: all false.
bool machinima_is_playing();
bool machinima_playback_active();
bool machinima_playback_clock_runs();
// The net id the clip player keeps for itself; for now none (0).
uint16_t machinima_reserved_net_id();
// Tells the recorder that the message being recorded is an update; for now
// nothing records.
void machinima_set_update_flag();
// This machine's connection in the current session (the first one in use
// that is marked local); null while the multiplayer core is not running or
// there is none.
multi_connection* multi_get_local_connection();
