#include "game/effects/effect_preload.h"

#include "game/gamewide/preload.h"

namespace {

preload_progress g_effects;

}  // namespace

void effect_preload_load()
{
    preload_progress_start(&g_effects, true);
}

bool effect_preload_is_loaded()
{
    return preload_progress_poll(&g_effects, true);
}

void effect_preload_unload()
{
    preload_progress_start(&g_effects, false);
}

bool effect_preload_is_unloaded()
{
    return preload_progress_poll(&g_effects, false);
}

void effect_preload_set_polls(uint32_t polls)
{
    g_effects.polls = polls;
}

void effect_preload_allocator_finish() {}
