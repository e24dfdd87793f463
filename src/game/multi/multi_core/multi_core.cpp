#include "game/multi/multi_core/multi_core.h"

#include "game/gamewide/core_pools.h"
#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/named_pools.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_link.h"
#include "game/multi/multi_core/multi_matchmaking.h"
#include "game/multi/multi_core/multi_rate_control.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/coop_session.h"
#include "lib/jolib/util/containers/llp_allocator.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/os/os.h"

namespace {

bool g_running = false;
bool g_core_active = false;
bool g_started = false;
int32_t g_memory_mode = MULTI_MEMORY_NONE;
v_allocator* g_allocator = nullptr;
uint32_t g_members_per_session = 0;
uint32_t g_sessions = 0;
uint32_t g_players = 0;

void raise_mark()
{
    if (g_allocator != nullptr) {
        g_allocator->set_mark();
    }
}

// The pools of co-op play: "coop_player cpu" with its GPU half and
// "co-op alloc". Absent ones (never created) are skipped.
uint32_t coop_pools(v_allocator* (&out)[3])
{
    uint32_t n = 0;
    if (v_allocator* const player = game_pool_find("coop_player cpu")) {
        out[n++] = player;
        if (v_allocator* const gpu = player->second_pool()) {
            out[n++] = gpu;
        }
    }
    if (v_allocator* const coop = memory_coop_alloc_pool()) {
        out[n++] = coop;
    }
    return n;
}

}  // namespace

void multi_core_set_memory_mode(int32_t mode)
{
    const int32_t old = g_memory_mode;
    if (mode == old) {
        return;
    }
    v_allocator* pools[3] = {};
    const uint32_t n = coop_pools(pools);
    if (old == MULTI_MEMORY_COOP) {
        for (uint32_t i = 0; i < n; ++i) {
            pools[i]->release_all();
            pools[i]->state = ALLOCATOR_STATE_LOCKED;
        }
        llp_allocator_free_by_name("coop-mp");
    }
    if (mode == MULTI_MEMORY_NONE && old != MULTI_MEMORY_NONE) {
        llp_allocator_free_by_name("multiplayer");
        llp_allocator_free_by_name("deltacomp_global");
    }
    if (mode == MULTI_MEMORY_COOP) {
        for (uint32_t i = 0; i < n; ++i) {
            // A pool without its block may not be opened.
            if (pools[i]->is_ready() && pools[i]->get_base() != nullptr) {
                pools[i]->state = ALLOCATOR_STATE_OPEN;
                pools[i]->release_all();
            }
        }
        g_allocator = memory_coop_alloc_pool();
        g_members_per_session = 2;
        g_sessions = 1;
        g_players = 2;
        llp_allocator_alloc_by_name("coop-mp");
        if (old == MULTI_MEMORY_NONE) {
            llp_allocator_alloc_by_name("multiplayer");
            llp_allocator_alloc_by_name("deltacomp_global");
        }
    }
    g_memory_mode = mode;
}

int32_t multi_core_memory_mode()
{
    return g_memory_mode;
}

v_allocator* multi_allocator()
{
    return g_allocator;
}

v_allocator** multi_allocator_source()
{
    return &g_allocator;
}

void multi_core_start()
{
    if (g_started) {
        return;
    }
    multi_core_set_memory_mode(MULTI_MEMORY_COOP);
    g_running = true;
    g_core_active = true;
    raise_mark();
    multi_rate_control_reset();
    multi_clear_in_game();
    raise_mark();
    multi_connections_init_pools();
    synced_system_pool_init(g_allocator, MULTI_SYNCED_SYSTEMS, g_members_per_session);
    multi_session_pool_init(g_allocator);
    raise_mark();
    // The search state (its results are a fixed array here); the voice
    // state comes with voice chat, its mark kept in place.
    multi_search_reset();
    raise_mark();
    raise_mark();
    multi_game_begin();
    raise_mark();
    raise_mark();
    multi_join_clear();
    raise_mark();
    g_started = true;
}

void multi_core_stop_begin()
{
    if (!g_started) {
        return;
    }
    multi_join_clear_decision_callback();
    multi_game_end();
    multi_sessions_end_all();
}

bool multi_core_all_sessions_idle()
{
    return multi_sessions_all_idle();
}

void multi_core_stop_finish()
{
    multi_sessions_shutdown();
    synced_system_pool_release();
    multi_connections_shutdown();
    render_wait_idle(false);
    multi_core_set_memory_mode(MULTI_MEMORY_NONE);
    {
        os_critical_section_scope guard(multi_transport_mutex());
        transport_queue_flush();
    }
    g_running = false;
    g_core_active = false;
    g_started = false;
}

void multi_core_stop()
{
    if (!g_started) {
        return;
    }
    multi_core_stop_begin();
    multi_core_stop_finish();
}

bool multi_core_running()
{
    return g_running;
}

bool multi_core_started()
{
    return g_started;
}

void multi_process()
{
    if (!g_running) {
        return;
    }
    multi_sessions_clock_update();
    multi_sessions_update();
    multi_receive_pump();
    multi_sessions_update_members();
    multi_join_process();
    multi_link_maintenance();
    // Voice chat has no step until it is built.
    coop_pass();
    multi_send_records_prune();
    multi_send_pass();
}

uint32_t multi_max_connections()
{
    return g_members_per_session * g_sessions;
}

uint32_t multi_members_per_session()
{
    return g_members_per_session;
}

uint8_t multi_get_local_connection_index()
{
    const multi_session* const s = multi_session_get_current();
    return s != nullptr && s->local != nullptr ? s->local->index : 0;
}

bool multi_is_host_or_offline()
{
    const multi_session* const s = multi_session_get_current();
    return s == nullptr || multi_session_hosting(s);
}

bool multi_game_in_play()
{
    const game_state_id top = game_state_get_current();
    return top == GAME_STATE_IN_GAME || top == GAME_STATE_INGAME_MENU;
}

bool multi_is_coop_active()
{
    const multi_session* const s = multi_session_get_current();
    if (s == nullptr || multi_session_is_idle(s) || s->state == MULTI_SESSION_ENDING || s->member_count <= 1) {
        return false;
    }
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (c != s->local && static_cast<int8_t>(synced_system_member_value(s->member_system, c)) < 1) {
            return false;
        }
    }
    return true;
}
