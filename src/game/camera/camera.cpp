#include "game/camera/camera.h"

camera_record camera_state{{0.0f, 0.0f, 0.0f}, matrix33_identity};

int32_t camera_get_active_controller()
{
    return 0;
}
