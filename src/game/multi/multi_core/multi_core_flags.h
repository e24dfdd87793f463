// The multiplayer core's started flag: set by the core's start and cleared
// by its stop; subsystems read it to learn whether multiplayer runs. For
// now nothing starts the core: false unless a test sets it.
#pragma once

bool multi_core_started();
void multi_core_set_started(bool started);
