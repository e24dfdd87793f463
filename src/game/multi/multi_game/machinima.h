// Clip recording as the multiplayer core sees it: while a clip is being
// recorded, sent messages go to the recorder instead of the network.
#pragma once

#include <cstdint>

// For now no clip is ever recorded: always false.
bool machinima_is_recording();
// For now the recorder keeps nothing: the message is dropped.
void machinima_record_message(const uint8_t* bytes, uint32_t length);
