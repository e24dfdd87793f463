// A list of names that stand-in services and frame steps append to, so that a
// test can check the order in which a driver called them. Off until a test
// switches it on; then appends are kept, up to CALL_TRACE_CAPACITY names, until
// the next clear, and the rest are counted as dropped. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t CALL_TRACE_CAPACITY = 8192;

void call_trace_enable(bool on);
bool call_trace_enabled();
// Appends the name while the trace is on; does nothing otherwise (one relaxed
// atomic load).
void call_trace_append(const char* name);
// The same for a step runner (call_steps.h), which notes the name of each
// function it calls, whether that function appends for itself or not.
void call_trace_note_step(const char* name);
// Empties the trace and the dropped count.
void call_trace_clear();
// Appends that found the trace full since the last clear.
uint32_t call_trace_dropped();
// A copy of the names appended since the last clear, oldest first.
std::vector<std::string> call_trace_get();
// Only the names that step runners noted, oldest first: the order of a
// driver's own calls, whatever its callees append.
std::vector<std::string> call_trace_get_steps();
