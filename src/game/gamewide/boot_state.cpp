#include "game/gamewide/boot_state.h"

#include "lib/jolib/util/debug/call_trace.h"

// For now the boot does nothing; the start-up order fills these in.
void boot_state_enter(int32_t /*previous_top*/) {}
void boot_state_exit(int32_t /*below*/) {}
void boot_state_always_update() {}

void loading_pulse()
{
    call_trace_append("loading_pulse");
}
