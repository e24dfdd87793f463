// The call trace of the renderer's stand-ins. Services of later parts that
// the start-up calls only for their side effects have empty bodies for now;
// in debug builds each appends its name here, so that tests can check the
// order of the start-up steps. Release builds record nothing. Any thread.
#pragma once

#include <string>
#include <vector>

// Appends `name` (a constant string) to the trace.
void rl_trace_call(const char* name);
// The names recorded since the last clear, oldest first (a copy).
std::vector<std::string> rl_trace_calls();
void rl_trace_clear();
