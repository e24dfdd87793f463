// What gameplay asks of the humans' movement. For now nobody rides a
// vehicle; grabs are read from the two humans' partner handles.
#pragma once

class human;

// True when the human exists and rides a vehicle (vehicle state 3).
bool human_is_in_vehicle(const human* h);
// True while the human is in a grab with another human: its grab partner is
// a live human whose partner is this one. `kind` is the caller's grab kind
// (0: any).
bool human_is_grabbing(const human* h, int kind);
