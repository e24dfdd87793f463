#include "lib/render_lib/rl_sky_orbitals.h"

#include "lib/render_lib/rl_trace.h"

void rl_sky_orbitals_init()
{
    rl_trace_call("rl_sky_orbitals_init");
}
