// Cameras at level start. For now only the calls the game core makes exist, and
// they do nothing. Main thread unless said otherwise.
#pragma once

// Resets the camera system onto the local player: controller 0, empty
// controller stack, every controller's reset callback, default blend times. For
// now nothing.
void camera_reset_to_player();
