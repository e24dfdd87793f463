// The character proxy's casts, run as jobs. For now there are none: being
// given the world only names itself in the physics trace.
#pragma once

class hkpWorld;

void character_cast_jobs_set_world(hkpWorld* world);
