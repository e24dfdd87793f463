#include "lib/render_lib/rl_star_field.h"

#include "lib/render_lib/rl_trace.h"

void rl_star_field::initialise()
{
    rl_trace_call("rl_star_field::initialise");
}

rl_star_field* rl_star_field_create()
{
    rl_trace_call("rl_star_field_create");
    return rl_singleton_create<rl_star_field>(8);
}
