// The placed level objects as the object system calls them. For now they
// keep no level state: nothing to set up.
#pragma once

// Sets the placed-object systems up for the next level.
void placed_objects_setup();
