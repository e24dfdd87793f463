#include "game/gamesave/progress_level.h"

#include <atomic>

void crib_pool_level_start() {}

void cribs_level_start() {}

void crib_garage_level_start() {}

void police_weapons_level_start() {}

void unlockables_level_start() {}

void crib_sync_register() {}

void progress_records_level_start() {}

void progress_client_level_start() {}

void crib_interface_sync_unregister() {}

void crib_garage_sync_unregister() {}

void save_flags_clear() {}

void save_sections_apply(const void* /*saved_game*/, bool /*restore*/) {}

namespace {

std::atomic<bool> g_save_restore_pending{false};

}  // namespace

void save_restore_pending_set(bool pending)
{
    g_save_restore_pending.store(pending, std::memory_order_relaxed);
}

bool save_restore_pending()
{
    return g_save_restore_pending.load(std::memory_order_relaxed);
}
