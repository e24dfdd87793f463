// What game-core code does to a script-controlled mover: hide and show it,
// reset its body and give it a velocity. For now script movers have no body
// or visuals: the calls are only recorded (the last hidden state of each
// mover, the last velocity given), so that what they were told can be
// checked.
#pragma once

#include "game/objects/object_handle.h"
#include "lib/jolib/util/math/math_types.h"

class script_mover;

void script_mover_set_hidden(script_mover* mover, bool hidden);
// Resets the body; with `halt` its motion is cleared first.
void script_mover_reset_body(script_mover* mover, bool halt);
void script_mover_set_velocity(script_mover* mover, const vector3& linear, const vector3& angular);

// ---- the record ----
// The hidden state last given to the mover: 1 hidden, 0 shown, -1 never told.
int script_mover_hidden_state(object_handle handle);
bool script_mover_last_velocity(object_handle handle, vector3* linear, vector3* angular);
void script_mover_record_clear();
