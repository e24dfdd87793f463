// What gameplay asks of the humans' movement. For now nobody rides a
// vehicle.
#pragma once

class human;

// True when the human exists and rides a vehicle (vehicle state 3).
bool human_is_in_vehicle(const human* h);
