#include "game/effects/effects_render_prepare.h"

#include "lib/jolib/util/debug/call_trace.h"

void effects_dirty_object_update()
{
    call_trace_append("effects_dirty_object_update");
}

void effects_render_update() {}
