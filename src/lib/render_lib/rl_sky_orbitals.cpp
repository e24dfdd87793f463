#include "lib/render_lib/rl_sky_orbitals.h"

#include "lib/jolib/util/debug/call_trace.h"

void rl_sky_orbitals_init()
{
    call_trace_append("rl_sky_orbitals_init");
}
