// Code effects: effects driven by code rather than by effect files. For now
// none exist and the per-pass step does nothing. Main thread.
#pragma once

// Per pass, with the frame time (for now nothing).
void code_effects_update();
