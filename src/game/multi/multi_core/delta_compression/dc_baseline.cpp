#include "game/multi/multi_core/delta_compression/dc_baseline.h"

#include <cstring>

void dc_baseline_init(dc_baseline* baseline, uint8_t* buffer, uint32_t size)
{
    *baseline =
        dc_baseline{0, 0, buffer, size, DC_BASELINE_ID_NONE, DC_BASELINE_ID_NONE, DC_PRODUCER_NONE, nullptr, nullptr};
    if (buffer != nullptr && size != 0) {
        std::memset(buffer, 0, size);
    }
}
