#include "game/objects/humans/human_render_prepare.h"

#include "lib/jolib/util/debug/call_trace.h"

void humans_render_prepare(kmz_world*)
{
    call_trace_append("humans_render_prepare");
}
