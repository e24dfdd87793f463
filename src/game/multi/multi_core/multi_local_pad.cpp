#include "game/multi/multi_core/multi_local_pad.h"

#include "lib/jolib/util/debug/call_trace.h"

uint32_t multi_local_pad_index()
{
    call_trace_append("multi_local_pad_index");
    return 0;
}
