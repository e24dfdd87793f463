#include "lib/render_lib/rl_star_field.h"

#include "lib/jolib/util/debug/call_trace.h"

void rl_star_field::initialise()
{
    call_trace_append("rl_star_field::initialise");
}

rl_star_field* rl_star_field_create()
{
    call_trace_append("rl_star_field_create");
    return rl_singleton_create<rl_star_field>(8);
}
