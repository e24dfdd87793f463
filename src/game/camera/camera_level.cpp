#include "game/camera/camera_level.h"

void camera_reset_to_player() {}
