#include "game/camera/camera_startup.h"

void camera_shake_init() {}

void camera_system_init() {}
