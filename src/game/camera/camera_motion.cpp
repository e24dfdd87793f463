#include "game/camera/camera_motion.h"

#include "lib/jolib/util/debug/call_trace.h"

void camera_motion_reset()
{
    call_trace_append("camera_motion_reset");
}
