#include "game/camera/camera_update.h"

void camera_update_frame_time() {}

void camera_process() {}

void camera_system_reset() {}

void camera_shake_start(int32_t /*shake*/) {}

float camera_speed()
{
    return 0.0f;
}
