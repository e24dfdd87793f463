// A list of names that stand-in services and frame steps append to, so that a
// test can check the order in which a driver called them. Off until a test
// switches it on; then every append is kept until the next clear. Any thread.
#pragma once

#include <string>
#include <vector>

void call_trace_enable(bool on);
bool call_trace_enabled();
// Appends the name while the trace is on; does nothing otherwise.
void call_trace_append(const char* name);
void call_trace_clear();
// A copy of the names appended since the last clear, oldest first.
std::vector<std::string> call_trace_get();
