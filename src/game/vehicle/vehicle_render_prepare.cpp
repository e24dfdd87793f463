#include "game/vehicle/vehicle_render_prepare.h"

#include "lib/jolib/util/debug/call_trace.h"

void vehicle_deformation_update()
{
    call_trace_append("vehicle_deformation_update");
}
