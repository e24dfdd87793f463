#include "lib/render_lib_pc/rl_generic_color_corrector.h"

#include <new>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_memory.h"

void rl_generic_color_corrector::init()
{
    call_trace_append("rl_generic_color_corrector::init");
    initialised = true;
}

rl_generic_color_corrector* rl_generic_color_corrector_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_color_corrector), 16);
    return memory != nullptr ? new (memory) rl_generic_color_corrector() : nullptr;
}
