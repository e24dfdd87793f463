#include "lib/render_lib_pc/rl_generic_color_corrector.h"

#include <new>

#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_trace.h"

void rl_generic_color_corrector::init()
{
    rl_trace_call("rl_generic_color_corrector::init");
    initialised = true;
}

rl_generic_color_corrector* rl_generic_color_corrector_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_color_corrector), 16);
    return memory != nullptr ? new (memory) rl_generic_color_corrector() : nullptr;
}
