// Camera shakes and motions. For now none is built: a reset has nothing to
// clear (a test trace records it). Main thread.
#pragma once

/// Stops every camera shake and motion.
void camera_motion_reset();
