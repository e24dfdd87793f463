// What the object model does after the world's zones change: the per-frame
// refresh pass over objects whose zones changed, and the recheck of one
// object's activation. Main thread only.
#pragma once

class base_object;

// The refresh pass after the world's flush. For now there is nothing to
// refresh: it does nothing.
void objects_zone_refresh();
// An active object whose zone is no longer loaded is queued for
// deactivation.
void object_activation_recheck(base_object* object);
