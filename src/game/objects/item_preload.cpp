#include "game/objects/item_preload.h"

#include "game/gamewide/preload.h"

namespace {

preload_progress g_items;

}  // namespace

void item_preload_load()
{
    preload_progress_start(&g_items, true);
}

bool item_preload_is_loaded()
{
    return preload_progress_poll(&g_items, true);
}

void item_preload_unload()
{
    preload_progress_start(&g_items, false);
}

bool item_preload_is_unloaded()
{
    return preload_progress_poll(&g_items, false);
}

void item_preload_set_polls(uint32_t polls)
{
    g_items.polls = polls;
}
