#include "lib/render_lib/rl_meteor_shower.h"

#include "lib/jolib/util/debug/call_trace.h"

void rl_meteor_shower::initialise()
{
    call_trace_append("rl_meteor_shower::initialise");
}

rl_meteor_shower* rl_meteor_shower_create()
{
    call_trace_append("rl_meteor_shower_create");
    return rl_singleton_create<rl_meteor_shower>(8);
}
