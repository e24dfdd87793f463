#include "game/multi/multi_core/delta_compression/dc_update.h"

void dc_build_update(multi_connection*, uint32_t) {}
