#include "game/multi/multi_game/machinima.h"

bool machinima_is_recording()
{
    return false;
}

void machinima_record_message(const uint8_t*, uint32_t) {}
