// The physics section of the self-check.
#pragma once

#include "app/self_check.h"

/// Reads the physics sample beside the program (the ground mesh
/// selfcheck_ground.scm and the crate selfcheck_crate.cf), drops the crate's
/// box onto the ground in a world of its own and casts a ray down at the
/// ground. Expects the file layer started by the content section; missing
/// or malformed files give FAILED lines and the steps needing them are
/// reported failed without running.
void check_physics(check_counter& c);
