#include "game/multi/multi_game/coop_session.h"

#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"

namespace {

multi_session_description g_pending_join;
bool g_join_pending = false;

}  // namespace

void multi_game_begin() {}

void multi_game_end() {}

void coop_pass() {}

synced_system* coop_synced_system_get()
{
    synced_system* const system = synced_system_find_by_id(COOP_SYNCED_SYSTEM_ID);
    const multi_session* const session = multi_session_get_current();
    return system != nullptr && session != nullptr && system->session == session ? system : nullptr;
}

void coop_join_by_description(const multi_session_description* description)
{
    if (description == nullptr) {
        return;
    }
    multi_session_description_copy(&g_pending_join, description);
    g_join_pending = true;
}

bool coop_take_pending_join(multi_session_description* out)
{
    if (!g_join_pending || out == nullptr) {
        return false;
    }
    multi_session_description_copy(out, &g_pending_join);
    g_join_pending = false;
    return true;
}

bool multi_join_preparing()
{
    return false;
}

bool multi_rejoining_from_session_screen()
{
    return false;
}

void coop_member_removed(multi_session*) {}

void coop_session_leave() {}

void coop_session_end_notice(int32_t) {}

void coop_session_kind_report(int32_t, bool) {}
