#include "game/objects/item_render_prepare.h"

#include "lib/jolib/util/debug/call_trace.h"

void items_render_prepare()
{
    call_trace_append("items_render_prepare");
}
