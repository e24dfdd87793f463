#include "game/multi/multi_core/delta_compression/dc_objects.h"

uint16_t* handle_get_net_id(uint16_t* out, object_handle)
{
    if (out != nullptr) {
        *out = DC_NET_ID_INVALID;
    }
    return out;
}

object_handle object_from_net_id(uint16_t)
{
    return OBJECT_HANDLE_NONE;
}
