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
// for now never.
bool machinima_more_pending();
// This machine's connection in the current session (the first one in use
// that is marked local); null while the multiplayer core is not running or
// there is none.
multi_connection* multi_get_local_connection();
