#include "lib/render_lib/rl_meteor_shower.h"

#include "lib/render_lib/rl_trace.h"

void rl_meteor_shower::initialise()
{
    rl_trace_call("rl_meteor_shower::initialise");
}

rl_meteor_shower* rl_meteor_shower_create()
{
    rl_trace_call("rl_meteor_shower_create");
    return rl_singleton_create<rl_meteor_shower>(8);
}
