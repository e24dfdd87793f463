// The physics section of the self-check.
#pragma once

#include "app/self_check.h"

/// Reads the physics sample beside the program (the ground mesh
/// selfcheck_ground.scm and the crate selfcheck_crate.cf) into the game's
/// physics world and its shape table, drops the crate onto the ground by
/// handle, casts a ray down at the ground, reads rows of the layer matrix
/// and destroys the world again. Expects the file layer started by the content section; missing
/// or malformed files give FAILED lines and the steps needing them are
/// reported failed without running.
void check_physics(check_counter& c);
