// The physics call trace: world creation, the pass and destruction name
// their steps here, and so does each stand-in of the physics work still to
// come, so that a test can follow the order of the calls (and look at the
// world's state at each one). Off unless a test installs a hook: then a
// single null test.
#pragma once

using physics_trace_fn = void (*)(const char* name);

// Installs the hook (null removes it). Main thread, outside the pass.
void physics_trace_set(physics_trace_fn hook);

extern physics_trace_fn g_physics_trace;

// Hands `name` to the hook, if any.
inline void physics_trace(const char* name)
{
    if (g_physics_trace != nullptr) {
        g_physics_trace(name);
    }
}
