#include "game/multi/multi_core/multi_session.h"

#include <cstring>
#include <new>

#include "game/gamewide/game_state.h"
#include "game/multi/multi_core/multi_clock.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_invites.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_member.h"
#include "game/multi/multi_core/multi_network.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/multi_session_ops.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/coop_session.h"
#include "game/multi/multi_game/multi_errors.h"
#include "game/multi/multi_game/multi_wait.h"
#include "game/spawning/parked_vehicles.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/threads/rwlock.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t SESSION_REASON_LEFT = 3;
constexpr uint8_t ID_COUNTER_WRAP = 255;  // ids run 0 to 254
constexpr int32_t SETTINGS_CHANGE_MS = 5000;
constexpr int32_t LINK_CHECK_MS = 5000;
constexpr int32_t LINK_CHECK_REPAIRED_MS = 20000;
constexpr int32_t LINK_CHECK_REMOVED_MS = 2000;
constexpr int32_t LINK_CHECK_CLIENT_MS = 12000;
constexpr uint32_t BLOCKING_STEP_MS = 10;
constexpr uint64_t BLOCKING_LIMIT_MS = 5000;

multi_session* g_session_slots = nullptr;
multi_session* g_session_current = nullptr;
multi_session* g_pending = nullptr;
multi_session* g_listening = nullptr;
uint8_t g_session_next_id = 0;
uint32_t g_local_ipv4 = 0;  // the setting; 0: the interfaces decide

rwlock_cs& session_pool_lock()
{
    static rwlock_cs lock;
    return lock;
}

struct write_guard {
    write_guard() { session_pool_lock().lock_write(); }
    ~write_guard() { session_pool_lock().unlock_write(); }
    write_guard(const write_guard&) = delete;
    write_guard& operator=(const write_guard&) = delete;
};

// The members of a session copied out, so that a walk may remove some.
uint32_t members_of(const multi_session* s, multi_connection** out)
{
    uint32_t n = 0;
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr && n < MULTI_MAX_CONNECTIONS;
         c = multi_session_ring_next(s, c)) {
        out[n++] = c;
    }
    return n;
}

void recompute_ready_mask(multi_session* s)
{
    uint32_t mask = 0;
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (c->ready != 0 && c->index < 32) {
            mask |= 1u << c->index;
        }
    }
    s->ready_mask = mask;
}

// Reacts to the member-state system: a member that starts it is ready, one
// that stops it is not, and a remote member that leaves it unready ends.
void member_system_event(synced_system* system, uint32_t event, multi_connection* c, void* argument)
{
    multi_session* const s = static_cast<multi_session*>(argument);
    if (c == nullptr || system != s->member_system) {
        return;
    }
    if (event == SYNCED_EVENT_STARTED) {
        multi_session_make_ready(s, c);
    } else if (event == SYNCED_EVENT_STOPPED && c->ready != 0) {
        multi_session_make_not_ready(s, c);
    } else if (event == SYNCED_EVENT_LEFT && c->ready == 0 && c != s->local) {
        multi_connection_set_state(c, SESSION_REASON_LEFT);
    }
}

uint64_t elapsed_ms(uint64_t since)
{
    return (os_perf_counter() - since) * 1000 / os_perf_frequency();
}

// Blocks the main thread in 10 ms steps until `done` holds, giving up after
// 5 s: a session whose partner stopped answering is released all the same.
template <class step_fn, class done_fn>
bool wait_blocking(step_fn&& step, done_fn&& done)
{
    const uint64_t started = os_perf_counter();
    for (;;) {
        step();
        if (done()) {
            return true;
        }
        if (elapsed_ms(started) >= BLOCKING_LIMIT_MS) {
            return false;
        }
        os_sleep_ms(BLOCKING_STEP_MS);
    }
}

void clear_session(multi_session* s)
{
    for (multi_session_op_slot& slot : s->op_slots) {
        if (slot.operation != nullptr) {
            slot.operation->~multi_session_operation();
        }
    }
    s->~multi_session();
    new (s) multi_session();
}

bool live(const multi_session* s)
{
    return s->state > MULTI_SESSION_OFFLINE && s->target_state > MULTI_SESSION_OFFLINE && s->left == 0;
}

// ---- the link check ----

void link_check_reset(multi_session* s)
{
    s->link_check_flag = 0;
    timestamp_init_unset(&s->link_check_timer);
}

uint32_t mismatch_set(const multi_session* s)
{
    uint32_t mismatch = 0;
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (c != s->host && c->member_state != s->host->member_state && c->index < 32) {
            mismatch |= 1u << c->index;
        }
    }
    return mismatch;
}

void repair_links(multi_session* s)
{
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (c->index >= 32 || (s->link_check_mismatch & (1u << c->index)) == 0) {
            continue;
        }
        for (uint32_t i = 0; i < MULTI_MAX_CONNECTIONS; ++i) {
            const bool host_has = (s->host->member_state & (1u << i)) != 0;
            const bool member_has = (c->member_state & (1u << i)) != 0;
            if (host_has && !member_has) {
                if (multi_connection* const introduced = multi_session_find_member(s, i)) {
                    multi_join_announce_member(c, introduced);
                }
            } else if (member_has && !host_has) {
                multi_connection_send_left(c, static_cast<uint8_t>(i), SESSION_REASON_LEFT);
            }
        }
        multi_connection_request_state(c);
    }
}

void link_check(multi_session* s)
{
    multi_connection* const local = s->local;
    if (!live(s) || multi_session_join_running(s) || s->host == nullptr || local == nullptr ||
        local->state > MULTI_STATE_SILENT) {
        return;
    }
    if (local->member_state != s->ready_mask) {
        multi_connection_set_state_value(local, s->ready_mask);
    }
    if (multi_session_hosting(s)) {
        const uint32_t mismatch = mismatch_set(s);
        if (mismatch == 0) {
            link_check_reset(s);
            return;
        }
        if (!timestamp_valid(s->link_check_timer)) {
            s->link_check_mismatch = mismatch;
            s->link_check_flag = s->state == MULTI_SESSION_STARTED ? 1 : 0;
            timestamp_realtime_set(&s->link_check_timer,
                                   s->link_check_flag != 0 ? LINK_CHECK_REPAIRED_MS : LINK_CHECK_MS);
            return;
        }
        if (mismatch != s->link_check_mismatch) {
            s->link_check_mismatch = mismatch;
            timestamp_realtime_set(&s->link_check_timer,
                                   s->link_check_flag != 0 ? LINK_CHECK_REPAIRED_MS : LINK_CHECK_MS);
            return;
        }
        if (!timestamp_realtime_elapsed(s->link_check_timer)) {
            return;
        }
        if (s->link_check_flag == 0) {
            repair_links(s);
            s->link_check_flag = 1;
            timestamp_realtime_set(&s->link_check_timer, LINK_CHECK_REPAIRED_MS);
            return;
        }
        for (uint32_t i = 32; i-- > 0;) {
            multi_connection* const c =
                (s->link_check_mismatch & (1u << i)) != 0 ? multi_session_find_member(s, i) : nullptr;
            if (c != nullptr) {
                multi_session_remove_member(s, c, SESSION_REASON_LEFT);
                break;
            }
        }
        s->link_check_mismatch = s->host != nullptr ? mismatch_set(s) : 0;
        timestamp_realtime_set(&s->link_check_timer, LINK_CHECK_REMOVED_MS);
        return;
    }
    if (local->member_state != s->host->member_state) {
        if (!timestamp_valid(s->link_check_timer)) {
            timestamp_realtime_set(&s->link_check_timer, LINK_CHECK_CLIENT_MS);
        } else if (timestamp_realtime_elapsed(s->link_check_timer)) {
            multi_connection_set_state(local, MULTI_STATE_SEND_FAILED);
        }
        return;
    }
    link_check_reset(s);
}

// ---- the per-pass update ----

bool settings_timer_running(const multi_session* s)
{
    return timestamp_valid(s->settings_change_timer) && !timestamp_realtime_elapsed(s->settings_change_timer);
}

void apply_settings_change(multi_session* s)
{
    if (s->settings_change_pending == 0 || settings_timer_running(s) || !multi_session_is_settled(s) ||
        !multi_session_has_free_slot(s)) {
        return;
    }
    multi_session_operation* const op = multi_session_queue_op(s, MULTI_OP_MODIFY, true);
    if (op == nullptr) {
        return;
    }
    multi_session_op_set_settings(op, &s->pending_settings, 0);
    s->settings_change_pending = 0;
    timestamp_realtime_set(&s->settings_change_timer, SETTINGS_CHANGE_MS);
    multi_session_run_queue(s);
}

void update_state(multi_session* s)
{
    if (multi_session_hosting(s) && s->left != 0 && multi_online_user_is_logged_in() && s->current == nullptr &&
        s->state == s->target_state) {
        s->restore_state = s->target_state;
        s->left = 0;
        s->resuming = 1;
        s->state = MULTI_SESSION_OFFLINE;
        multi_session_run_queue(s);
    }
    link_check(s);
    if (s->current != nullptr || s->state != s->target_state) {
        multi_session_run_queue(s);
    } else {
        apply_settings_change(s);
    }
    multi_session_notify(s, MULTI_EVENT_UPDATE_PASS, nullptr);
    // The voice flag is announced again when the voice module's talking
    // flag changes; without voice chat it never does.
}

void update_members(multi_session* s)
{
    if (!live(s) || multi_session_join_running(s)) {
        return;
    }
    if (s->local == nullptr || s->local->state > MULTI_STATE_SILENT) {
        for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr;
             c = multi_session_ring_next(s, c)) {
            multi_connection_set_state(c, MULTI_STATE_LOCAL_MISSING);
        }
    }
    if (!multi_session_is_lan(s) && !multi_online_user_is_logged_in()) {
        multi_session_leave(s);
    }
    multi_connection* members[MULTI_MAX_CONNECTIONS];
    const uint32_t n = members_of(s, members);
    for (uint32_t i = 0; i < n; ++i) {
        multi_connection* const c = members[i];
        if (c == s->local || c->session != s) {
            continue;
        }
        if (multi_connection_check_alive(c)) {
            multi_connection_set_state(c, MULTI_STATE_LIVE);
        } else if (c->state < MULTI_STATE_PENDING || game_leave_requested() || multi_join_preparing()) {
            multi_session_notify(s, MULTI_EVENT_MEMBER_SILENT, c);
            multi_connection_set_state(c, MULTI_STATE_SILENT);
        } else {
            if (multi_session_hosting(s)) {
                multi_connection_broadcast_left(c, SESSION_REASON_LEFT);
            } else if (c->state != SESSION_REASON_LEFT && c->state != MULTI_STATE_LOCAL_MISSING) {
                multi_report_error(10);
            }
            multi_session_remove_member(s, c, SESSION_REASON_LEFT);
        }
    }
}

// ---- clocks ----

uint32_t clock_step_ms()
{
    // Truncated in float arithmetic: 1/100 s gives 10, not 9.
    const float ms = frame_timer().frame_time * 1000.0f;
    return ms > 0.0f ? static_cast<uint32_t>(ms) : 0u;
}

void advance_host(multi_session_clock* clock, uint32_t step)
{
    clock->target += step;
    clock->start += step;
    clock->value = clock->target;
}

void advance_client(multi_session_clock* clock, uint32_t step, float left)
{
    clock->target += step;
    clock->start += step;
    if (left == 0.0f) {
        clock->start = clock->target;
    }
    const int32_t span = static_cast<int32_t>(clock->target - clock->start);
    const uint32_t candidate = clock->start + static_cast<uint32_t>(static_cast<int32_t>(span * (1.0f - left)));
    // Never backwards.
    if (candidate - clock->value <= 0x7FFFFFFFu) {
        clock->value = candidate;
    }
}

bool idle_or_left(const multi_session* s)
{
    return multi_session_is_idle(s) || s->left != 0;
}

void clock_update(multi_session* s)
{
    const uint32_t step = clock_step_ms();
    const uint32_t game_step = s->pause_count > 0 ? 0 : step;
    const bool hosting = s->host != nullptr && s->host == s->local;
    if (hosting) {
        advance_host(&s->game_clock, game_step);
        advance_host(&s->real_clock, step);
        s->last_clock_stamp = s->real_clock.value;
        timestamp_init_unset(&s->blend_timer);
    } else {
        float left = 0.0f;
        if (s->blend_timer.value >= 0) {
            left = timestamp_realtime_percent_left(s->blend_timer);
            if (left <= 0.0f) {
                left = 0.0f;
                timestamp_init_unset(&s->blend_timer);
            }
        }
        advance_client(&s->game_clock, game_step, left);
        advance_client(&s->real_clock, step, left);
    }
    if (!timestamp_realtime_elapsed(s->heartbeat_timer) || idle_or_left(s)) {
        return;
    }
    timestamp_realtime_set(&s->heartbeat_timer, MULTI_HEARTBEAT_MS);
    multi_packet p;
    if (hosting && multi_packet_begin(&p, MULTI_TYPE_CLOCK)) {
        bitstream_write_bytes(&p.stream, &s->game_clock.value, 4);
        bitstream_write_bytes(&p.stream, &s->real_clock.value, 4);
        multi_packet_send_all(&p, s);
    } else if (!hosting && multi_packet_begin(&p, MULTI_TYPE_HEARTBEAT)) {
        multi_packet_send_all(&p, s);
    }
}

// ---- addresses ----

bool ids_valid_product(const online_user_id* ids)
{
    return online_sdk_get()->product_user_id_is_valid(ids->product_user_id);
}

// Members without any online identity (LAN play without a login) are told
// apart by their addresses, so their empty ids compare equal here.
bool host_ids_equal(const online_user_id* a, const online_user_id* b)
{
    return online_user_id_equal(a, b) || (!online_user_id_valid(a) && !online_user_id_valid(b));
}

}  // namespace

// ---- pool and pointers ----

bool multi_session_pool_init(v_allocator* allocator)
{
    if (g_session_slots != nullptr) {
        return true;
    }
    if (allocator == nullptr) {
        return false;
    }
    void* const block = allocator->alloc(sizeof(multi_session) * MULTI_SESSION_POOL_SLOTS, alignof(multi_session));
    if (block == nullptr || block == ALLOCATOR_EMPTY_ALLOC) {
        return false;
    }
    write_guard guard;
    multi_wait_cancel_all();
    g_session_current = nullptr;
    g_listening = nullptr;
    g_pending = nullptr;
    g_session_slots = static_cast<multi_session*>(block);
    for (uint32_t i = 0; i < MULTI_SESSION_POOL_SLOTS; ++i) {
        new (&g_session_slots[i]) multi_session();
    }
    return true;
}

bool multi_session_pool_ready()
{
    return g_session_slots != nullptr;
}

multi_session* multi_session_at(uint32_t slot)
{
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
        if (g_session_slots[i].in_use && slot-- == 0) {
            return &g_session_slots[i];
        }
    }
    return nullptr;
}

multi_session* multi_session_create()
{
    multi_session* s = nullptr;
    {
        write_guard guard;
        for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
            if (!g_session_slots[i].in_use) {
                s = &g_session_slots[i];
                clear_session(s);
                s->in_use = true;
                break;
            }
        }
    }
    if (s == nullptr) {
        return nullptr;
    }
    s->id = g_session_next_id;
    g_session_next_id = static_cast<uint8_t>((g_session_next_id + 1) % ID_COUNTER_WRAP);
    s->state = MULTI_SESSION_OFFLINE;
    s->target_state = MULTI_SESSION_OFFLINE;
    s->restore_state = MULTI_SESSION_OFFLINE;
    multi_session_settings_init(&s->description.settings);
    multi_session_settings_init(&s->pending_settings);
    s->description.host_ids = multi_online_state_get()->local_ids;
    s->description.host_index = 0;
    multi_session_ident_clear(&s->description);
    timestamp_realtime_set(&s->heartbeat_timer, 0);
    multi_address empty;
    multi_address_clear(&empty);
    multi_connection* const local = multi_connection_create(&empty, 0, s, &multi_online_state_get()->local_ids, true);
    if (local == nullptr) {
        write_guard guard;
        s->in_use = false;
        return nullptr;
    }
    s->local = local;
    s->host = local;
    multi_get_local_player_name(local->name, MULTI_NAME_CHARS);
    multi_connection_refresh_display_name(local);
    multi_session_add_member(s, local);
    return s;
}

void multi_session_destroy(multi_session* s)
{
    if (s == nullptr || !s->in_use) {
        return;
    }
    if (!multi_session_is_idle(s)) {
        multi_session_end(s);
        // The online completions of the ending operations run in the online
        // tick, so the wait ticks it too.
        const bool idle = wait_blocking(
            [&] {
                multi_online_tick();
                multi_session_update(s);
            },
            [&] { return multi_session_is_idle(s); });
        if (!idle) {
            debug_warning(false, "multi", "session %u did not end within 5 s; releasing it", unsigned{s->id});
        }
    }
    if (s == g_session_current) {
        multi_wait_cancel_all();
        g_session_current = nullptr;
    }
    if (s == g_pending) {
        g_pending = nullptr;
    }
    if (s == g_listening) {
        g_listening = nullptr;
    }
    multi_connection* members[MULTI_MAX_CONNECTIONS];
    const uint32_t n = members_of(s, members);
    for (uint32_t i = 0; i < n; ++i) {
        if (members[i] != s->local) {
            multi_session_remove_member(s, members[i], SESSION_REASON_LEFT);
        }
    }
    multi_session_close_member_system(s);
    s->state = MULTI_SESSION_ENDING;
    s->target_state = MULTI_SESSION_ENDING;
    if (s->local != nullptr) {
        multi_session_remove_member(s, s->local, SESSION_REASON_LEFT);
    }
    write_guard guard;
    clear_session(s);
}

multi_session* multi_session_find(const multi_session_description* ident)
{
    if (ident == nullptr) {
        return nullptr;
    }
    session_pool_lock().lock_read();
    multi_session* found = nullptr;
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS && found == nullptr; ++i) {
        if (g_session_slots[i].in_use && multi_session_ident_match(&g_session_slots[i].description, ident)) {
            found = &g_session_slots[i];
        }
    }
    session_pool_lock().unlock_read();
    return found;
}

multi_session* multi_session_get_current()
{
    return g_session_current;
}

void multi_session_set_current(multi_session* s)
{
    if (s == g_session_current) {
        return;
    }
    if (g_session_current != nullptr) {
        multi_wait_cancel_all();
    }
    g_session_current = s;
    if (s == nullptr) {
        return;
    }
    // Parked vehicles: the host spawns them, a client gets them from it.
    if (multi_session_hosting(s)) {
        spawn_parking_allow(SPAWN_PARKING_CHANNEL_COOP);
    } else {
        spawn_parking_block(SPAWN_PARKING_CHANNEL_COOP);
    }
}

multi_session* multi_session_get_pending()
{
    return g_pending;
}
void multi_session_set_pending(multi_session* s)
{
    g_pending = s;
}
multi_session* multi_session_get_listening()
{
    return g_listening;
}
void multi_session_set_listening(multi_session* s)
{
    g_listening = s;
}
bool multi_session_is_current(const multi_session* s)
{
    return s != nullptr && s == g_session_current;
}

bool multi_sessions_all_idle()
{
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
        if (g_session_slots[i].in_use && !idle_or_left(&g_session_slots[i])) {
            return false;
        }
    }
    return true;
}

void multi_session_update(multi_session* s)
{
    update_state(s);
    update_members(s);
}

void multi_sessions_update()
{
    write_guard guard;
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
        if (g_session_slots[i].in_use) {
            update_state(&g_session_slots[i]);
        }
    }
}

void multi_sessions_update_members()
{
    write_guard guard;
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
        if (g_session_slots[i].in_use) {
            update_members(&g_session_slots[i]);
        }
    }
}

void multi_sessions_clock_update()
{
    session_pool_lock().lock_read();
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
        if (g_session_slots[i].in_use) {
            clock_update(&g_session_slots[i]);
        }
    }
    session_pool_lock().unlock_read();
}

void multi_sessions_pause_clock()
{
    call_trace_append("multi_sessions_pause_clock");
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
        g_session_slots[i].pause_count += g_session_slots[i].in_use ? 1 : 0;
    }
}

void multi_sessions_unpause_clock()
{
    call_trace_append("multi_sessions_unpause_clock");
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
        if (g_session_slots[i].in_use && g_session_slots[i].pause_count > 0) {
            --g_session_slots[i].pause_count;
        }
    }
}

namespace {

// Destroys every session that is idle or left; `others` gets the rest.
template <class others_fn>
void destroy_idle_sessions(others_fn&& others)
{
    for (uint32_t i = 0; g_session_slots != nullptr && i < MULTI_SESSION_POOL_SLOTS; ++i) {
        multi_session* const s = &g_session_slots[i];
        if (!s->in_use) {
            continue;
        }
        if (idle_or_left(s)) {
            multi_session_destroy(s);
        } else {
            others(s);
        }
    }
}

}  // namespace

void multi_sessions_end_all()
{
    destroy_idle_sessions([](multi_session* s) { multi_session_end(s); });
}

void multi_sessions_shutdown()
{
    if (g_session_slots == nullptr) {
        return;
    }
    const bool settled = wait_blocking(
        [] {
            write_guard guard;
            destroy_idle_sessions(&multi_session_update);
        },
        [] { return multi_sessions_all_idle(); });
    if (!settled) {
        debug_warning(false, "multi", "sessions did not end within 5 s; releasing them");
    }
    if (g_session_current != nullptr) {
        multi_wait_cancel_all();
        g_session_current = nullptr;
    }
    for (uint32_t i = 0; i < MULTI_SESSION_POOL_SLOTS; ++i) {
        if (g_session_slots[i].in_use) {
            multi_session_destroy(&g_session_slots[i]);
        }
    }
    write_guard guard;
    g_pending = nullptr;
    g_listening = nullptr;
    g_session_slots = nullptr;
}

// ---- requests ----

int32_t multi_session_host(multi_session* s, const multi_session_settings* settings)
{
    if (s == nullptr || settings == nullptr || !multi_session_is_idle(s) || s->state != MULTI_SESSION_OFFLINE ||
        s->target_state != MULTI_SESSION_OFFLINE) {
        return MULTI_FAILED;
    }
    s->target_state = MULTI_SESSION_CREATED;
    s->description.settings = *settings;
    multi_address_clear(&s->description.host_address);
    if (s->left != 0) {
        s->description.host_address = s->local->address;
    } else if (multi_session_is_lan(s) || !ids_valid_product(&multi_online_state_get()->local_ids)) {
        multi_local_ipv4_address(&s->description.host_address);
    } else {
        s->description.host_address = multi_address_online(multi_online_state_get()->local_ids.product_user_id);
    }
    return multi_session_run_queue(s);
}

int32_t multi_session_join(multi_session* s, const multi_session_description* description, uint8_t request)
{
    if (s == nullptr || description == nullptr || !multi_session_is_idle(s) || s->state != MULTI_SESSION_OFFLINE ||
        s->target_state != MULTI_SESSION_OFFLINE) {
        return MULTI_FAILED;
    }
    multi_session_operation* const op = multi_session_queue_op(s, MULTI_OP_JOIN, true);
    if (op == nullptr) {
        return MULTI_FAILED;
    }
    multi_session_op_set_join_request(op, request);
    multi_session_description_copy(&s->description, description);
    return multi_session_run_queue(s);
}

int32_t multi_session_start(multi_session* s)
{
    if (s == nullptr || (s->state != MULTI_SESSION_CREATED && s->target_state != MULTI_SESSION_CREATED)) {
        return MULTI_FAILED;
    }
    s->target_state = MULTI_SESSION_STARTED;
    if (s->current != nullptr || s->state != MULTI_SESSION_STARTED) {
        return MULTI_PENDING;
    }
    return multi_session_run_queue(s);
}

int32_t multi_session_end(multi_session* s)
{
    if (s == nullptr || (s->state < MULTI_SESSION_CREATED && s->target_state < MULTI_SESSION_CREATED)) {
        return MULTI_FAILED;
    }
    if (s->current != nullptr && s->current->kind != MULTI_OP_DELETE) {
        multi_session_cancel_current(s);
    }
    if (s->target_state > MULTI_SESSION_OFFLINE) {
        s->target_state = MULTI_SESSION_OFFLINE;
    }
    if (s->leaving != 0) {
        s->restore_state = MULTI_SESSION_OFFLINE;
    }
    if (s->current != nullptr || s->target_state != s->state) {
        return MULTI_PENDING;
    }
    return multi_session_run_queue(s);
}

int32_t multi_session_leave(multi_session* s, int32_t restore)
{
    if (s == nullptr) {
        return MULTI_FAILED;
    }
    if (s->leaving != 0) {
        return MULTI_PENDING;
    }
    if (s->left != 0) {
        return MULTI_DONE;
    }
    if (s->resuming != 0) {
        return MULTI_FAILED;
    }
    if (s->current != nullptr) {
        multi_session_cancel_current(s);
    }
    s->restore_state = restore >= 0 ? static_cast<uint32_t>(restore) : s->target_state;
    s->leaving = 1;
    s->target_state = MULTI_SESSION_OFFLINE;
    return multi_session_run_queue(s);
}

int32_t multi_session_go_online(multi_session* s)
{
    if (s == nullptr || s->left == 0 || !multi_session_is_settled(s) || !multi_session_hosting(s)) {
        return MULTI_FAILED;
    }
    s->left = 0;
    s->resuming = 1;
    s->restore_state = s->target_state;
    s->state = MULTI_SESSION_OFFLINE;
    return multi_session_run_queue(s);
}

int32_t multi_session_modify(multi_session* s, const multi_session_settings* settings)
{
    if (s == nullptr || settings == nullptr || s->state < MULTI_SESSION_CREATED || !multi_session_hosting(s)) {
        return MULTI_FAILED;
    }
    s->pending_settings = *settings;
    s->settings_change_pending = 1;
    apply_settings_change(s);
    return MULTI_PENDING;
}

int32_t multi_session_close_to_joiners(multi_session* s)
{
    if (s == nullptr || s->target_state < MULTI_SESSION_CREATED) {
        return MULTI_FAILED;
    }
    if (s->description.settings.closed != 0) {
        return MULTI_DONE;
    }
    multi_session_settings settings = s->description.settings;
    settings.closed = 1;
    return multi_session_modify(s, &settings);
}

int32_t multi_session_open_to_joiners(multi_session* s)
{
    if (s == nullptr || s->state < MULTI_SESSION_CREATED) {
        return MULTI_FAILED;
    }
    if (s->description.settings.closed == 0) {
        return MULTI_DONE;
    }
    multi_session_settings settings = s->description.settings;
    settings.closed = 0;
    return multi_session_modify(s, &settings);
}

// ---- state ----

bool multi_session_is_idle(const multi_session* s)
{
    return s != nullptr && s->state < MULTI_SESSION_CREATED && s->current == nullptr && s->state == s->target_state;
}

bool multi_session_is_settled(const multi_session* s)
{
    return s != nullptr && s->current == nullptr && s->state == s->target_state;
}

bool multi_session_is_lan(const multi_session* s)
{
    return s != nullptr && (s->description.settings.flags & MULTI_SESSION_FLAG_LAN) != 0;
}

bool multi_session_hosting(const multi_session* s)
{
    return s != nullptr && s->local != nullptr && s->host == s->local;
}

bool multi_session_is_live(const multi_session* s)
{
    return s != nullptr && live(s);
}

bool multi_session_is_joinable(const multi_session* s, const multi_connection* c)
{
    if (s == nullptr) {
        return false;
    }
    if (c == nullptr ? s->member_count == s->description.settings.max_members : c->session != s) {
        return false;
    }
    const multi_session_settings& settings = s->description.settings;
    return s->state > MULTI_SESSION_OFFLINE && s->target_state > MULTI_SESSION_OFFLINE && s->left == 0 &&
           s->leaving == 0 && settings.closed == 0 &&
           ((settings.flags & MULTI_SESSION_FLAG_JOIN_IN_PROGRESS) != 0 ||
            (s->state < MULTI_SESSION_STARTED && s->target_state < MULTI_SESSION_STARTED));
}

int32_t multi_session_member_count(const multi_session* s)
{
    return s != nullptr ? s->member_count : 0;
}

multi_connection* multi_session_find_connection_by_index(const multi_session* s, uint32_t index)
{
    return multi_session_find_member(s, index);
}

multi_connection* multi_session_find_connection_by_user(const multi_session* s, const online_user_id* ids)
{
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr && ids != nullptr;
         c = multi_session_ring_next(s, c)) {
        if (online_user_id_equal(&c->user_ids, ids)) {
            return c;
        }
    }
    return nullptr;
}

uint8_t multi_session_free_index(const multi_session* s)
{
    for (uint8_t index = 0; index < MULTI_MAX_CONNECTIONS; ++index) {
        if (multi_session_find_member(s, index) == nullptr) {
            return index;
        }
    }
    return MULTI_NO_INDEX;
}

void multi_session_add_member(multi_session* s, multi_connection* c)
{
    if (s == nullptr || c == nullptr) {
        return;
    }
    ++s->member_count;
    c->last_receive_time = multi_now_ms();
    c->heard_time = c->last_receive_time;
    c->member = 1;
    multi_session_ring_add(s, c);
    synced_system_member_added(c);
}

void multi_session_remove_member(multi_session* s, multi_connection* c, int32_t reason)
{
    if (s == nullptr || c == nullptr || c->session != s) {
        return;
    }
    if (live(s) && !multi_session_join_running(s) && c == s->host && s->leaving == 0) {
        multi_session_notify(s, MULTI_EVENT_HOST_LOST, nullptr);
        // A listener that started a leave takes the members down with it.
        if (s->leaving != 0 || s->left != 0 || s->target_state == MULTI_SESSION_OFFLINE) {
            return;
        }
    }
    if (c->local != 0 && s->state != MULTI_SESSION_ENDING) {
        return;
    }
    if (c->ready != 0) {
        multi_session_make_not_ready(s, c);
    }
    if (multi_session_hosting(s) && c != s->local) {
        multi_connection_return_unsent_blocks(c);
        const int32_t told = c->state > MULTI_STATE_PENDING ? static_cast<int32_t>(c->state) : reason;
        for (multi_connection* m = multi_session_ring_next(s, nullptr); m != nullptr;
             m = multi_session_ring_next(s, m)) {
            if (m != c && m->local == 0 && m->state <= MULTI_STATE_SILENT) {
                multi_connection_send_left(m, c->index, told);
            }
        }
    }
    if (c->local == 0 && !multi_session_is_lan(s)) {
        multi_session_unregister_member(s, c);
    }
    multi_join_connection_removed(c);
    if (c->local == 0 && c->state <= MULTI_STATE_SILENT) {
        multi_connection_clear_objects(c);
        multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    }
    synced_system_member_removed(c);
    if (c == s->host) {
        s->host = nullptr;
        if (s->target_state > MULTI_SESSION_OFFLINE) {
            multi_session_end(s);
        }
    }
    multi_connection_set_state(c, SESSION_REASON_LEFT);
    multi_session_ring_remove(s, c);
    --s->member_count;
    c->index = MULTI_NO_INDEX;
    c->member = 0;
    if (c == s->local) {
        s->local = nullptr;
    }
    multi_connection_release(c);
}

void multi_session_make_ready(multi_session* s, multi_connection* c)
{
    c->ready = 1;
    recompute_ready_mask(s);
    multi_session_notify(s, MULTI_EVENT_MEMBER_READY, c);
}

void multi_session_make_not_ready(multi_session* s, multi_connection* c)
{
    c->ready = 0;
    recompute_ready_mask(s);
    multi_session_notify(s, MULTI_EVENT_MEMBER_NOT_READY, c);
}

bool multi_session_open_member_system(multi_session* s, uint8_t id)
{
    if (s->member_system != nullptr) {
        return true;
    }
    synced_system* const system = synced_system_find_or_create_by_id(id, s, true);
    if (system == nullptr) {
        return false;
    }
    s->member_system = system;
    synced_system_add_callback(system, &member_system_event, s, SYNCED_EVENT_ALL);
    return true;
}

void multi_session_close_member_system(multi_session* s)
{
    if (s->member_system == nullptr) {
        return;
    }
    if (s->local != nullptr && s->local->ready != 0) {
        multi_session_make_not_ready(s, s->local);
    }
    synced_system* const system = s->member_system;
    s->member_system = nullptr;
    synced_system_reset(system);
}

bool multi_session_add_listener(multi_session* s, multi_session_listener_fn callback, void* user, uint32_t mask)
{
    for (multi_session_listener& l : s->listeners) {
        if (l.callback == nullptr) {
            l = {callback, user, mask};
            return true;
        }
    }
    return false;
}

void multi_session_remove_listener(multi_session* s, multi_session_listener_fn callback)
{
    for (multi_session_listener& l : s->listeners) {
        if (l.callback == callback) {
            l = multi_session_listener{};
        }
    }
}

bool multi_session_notify(multi_session* s, uint32_t event, void* argument)
{
    if (s->leaving != 0 || s->resuming != 0) {
        return true;
    }
    bool all = true;
    for (multi_session_listener& l : s->listeners) {
        if (l.callback != nullptr && (l.mask & event) != 0) {
            all = l.callback(s, event, argument, l.user) && all;
        }
    }
    return all;
}

int32_t multi_session_local_address(const multi_session* s, multi_address* out)
{
    multi_address_clear(out);
    if (idle_or_left(s)) {
        if (s->local == nullptr) {
            return MULTI_FAILED;
        }
        *out = s->local->address;
        return MULTI_DONE;
    }
    if (multi_session_is_lan(s) || !ids_valid_product(&multi_online_state_get()->local_ids)) {
        return multi_local_ipv4_address(out) ? MULTI_DONE : MULTI_FAILED;
    }
    *out = multi_address_online(multi_online_state_get()->local_ids.product_user_id);
    return MULTI_DONE;
}

int32_t multi_session_host_address(const multi_session* s, multi_address* out)
{
    multi_address_clear(out);
    if (idle_or_left(s)) {
        *out = s->host != nullptr ? s->host->address : s->description.host_address;
        return MULTI_DONE;
    }
    *out = s->description.host_address;
    if (multi_session_is_lan(s)) {
        return out->ipv4 != 0 ? MULTI_DONE : MULTI_FAILED;
    }
    return online_sdk_get()->product_user_id_is_valid(out->product_user_id) ? MULTI_DONE : MULTI_FAILED;
}

void multi_session_set_clocks(multi_session* s, uint32_t game, uint32_t real)
{
    s->game_clock = {game, game, game};
    s->real_clock = {real, real, real};
    s->last_clock_stamp = game;
    timestamp_init_unset(&s->blend_timer);
    timestamp_realtime_set(&s->heartbeat_timer, 0);
    s->pause_count = 0;
    s->fraction = 0.0f;
}

void multi_session_take_clock(multi_session* s, uint32_t game, uint32_t real)
{
    if (static_cast<int32_t>(real - s->last_clock_stamp) < 0) {
        return;  // older than the newest taken
    }
    s->last_clock_stamp = real;
    timestamp_realtime_percent_set(&s->blend_timer, MULTI_CLOCK_BLEND_MS);
    s->game_clock.target = game;
    if (game - s->game_clock.start < MULTI_CLOCK_BLEND_MS) {
        s->game_clock.start = game;
    }
    s->real_clock.target = real;
    if (real - s->real_clock.start < MULTI_CLOCK_BLEND_MS) {
        s->real_clock.start = real;
    }
}

uint32_t multi_get_session_time()
{
    return g_session_current != nullptr ? g_session_current->game_clock.value : static_cast<uint32_t>(game_clock_now());
}

uint32_t multi_get_session_real_time()
{
    return g_session_current != nullptr ? g_session_current->real_clock.value
                                        : static_cast<uint32_t>(clocks_get_state().real_ms);
}

void multi_clock_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender != nullptr ? sender->connection : nullptr;
    multi_session* const s = from != nullptr ? from->session : nullptr;
    if (s == nullptr || from != s->host || multi_session_hosting(s) || bitstream_remaining_bits(&packet->stream) < 64) {
        return;
    }
    uint32_t game = 0;
    uint32_t real = 0;
    bitstream_read_bytes(&packet->stream, &game, 4);
    bitstream_read_bytes(&packet->stream, &real, 4);
    multi_session_take_clock(s, game, real);
}

void multi_post_migration_handler(multi_packet* packet, multi_sender*)
{
    if (bitstream_remaining_bits(&packet->stream) >= 8) {
        uint8_t ignored = 0;
        bitstream_read_bytes(&packet->stream, &ignored, 1);
    }
}

// ---- the members' ring ----

void multi_session_ring_add(multi_session* session, multi_connection* c)
{
    if (session == nullptr || c == nullptr || c->ring_next != nullptr) {
        return;
    }
    if (session->ring == nullptr) {
        c->ring_next = c;
        c->ring_prev = c;
        session->ring = c;
        return;
    }
    multi_connection* const first = session->ring;
    multi_connection* const last = first->ring_prev;
    c->ring_prev = last;
    c->ring_next = first;
    last->ring_next = c;
    first->ring_prev = c;
}

void multi_session_ring_remove(multi_session* session, multi_connection* c)
{
    if (session == nullptr || c == nullptr || c->ring_next == nullptr) {
        return;
    }
    if (c->ring_next == c) {
        if (session->ring == c) {
            session->ring = nullptr;
        }
    } else {
        c->ring_prev->ring_next = c->ring_next;
        c->ring_next->ring_prev = c->ring_prev;
        if (session->ring == c) {
            session->ring = c->ring_next;
        }
    }
    c->ring_next = nullptr;
    c->ring_prev = nullptr;
}

multi_connection* multi_session_ring_next(const multi_session* session, const multi_connection* c)
{
    if (session == nullptr || session->ring == nullptr) {
        return nullptr;
    }
    if (c == nullptr) {
        return session->ring;
    }
    multi_connection* const next = c->ring_next;
    return next == session->ring ? nullptr : next;
}

multi_connection* multi_session_find_member(const multi_session* session, uint32_t index)
{
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->in_use != 0 && c->index == index) {
            return c;
        }
    }
    return nullptr;
}

void multi_session_connection_state_changed(multi_session* s, multi_connection* c)
{
    if (s == nullptr || c == nullptr || c != s->local || c->state <= MULTI_STATE_SILENT || !live(s)) {
        return;
    }
    for (multi_connection* m = multi_session_ring_next(s, nullptr); m != nullptr; m = multi_session_ring_next(s, m)) {
        if (m != c) {
            multi_connection_set_state(m, MULTI_STATE_LOCAL_MISSING);
        }
    }
}

// ---- descriptions ----

void multi_session_settings_init(multi_session_settings* settings)
{
    const uint8_t id = settings->synced_system_id;
    *settings = multi_session_settings{};
    settings->synced_system_id = id;
}

void multi_session_ident_copy(multi_session_description* to, const multi_session_description* from)
{
    to->host_product_user_id = from->host_product_user_id;
    to->address_word = from->address_word;
    to->handle_word = from->handle_word;
    std::memcpy(to->session_id, from->session_id, sizeof(to->session_id));
}

void multi_session_ident_clear(multi_session_description* d)
{
    d->host_product_user_id = nullptr;
    d->address_word = 0;
    d->handle_word = 0;
    std::memset(d->session_id, 0, sizeof(d->session_id));
}

namespace {

void session_product_text(online_product_user_id id, char (&out)[MULTI_SESSION_ID_TEXT])
{
    out[0] = 0;
    online_sdk* const sdk = online_sdk_get();
    int32_t length = static_cast<int32_t>(sizeof(out));
    if (!sdk->product_user_id_is_valid(id) || sdk->product_user_id_to_string(id, out, &length) != ONLINE_SUCCESS) {
        out[0] = 0;
    }
    out[sizeof(out) - 1] = 0;
}

}  // namespace

bool multi_session_ident_match(const multi_session_description* a, const multi_session_description* b)
{
    char text_a[MULTI_SESSION_ID_TEXT];
    char text_b[MULTI_SESSION_ID_TEXT];
    session_product_text(a->host_product_user_id, text_a);
    session_product_text(b->host_product_user_id, text_b);
    return std::strcmp(text_a, text_b) == 0 || a->address_word == b->address_word;
}

void multi_session_description_copy(multi_session_description* to, const multi_session_description* from)
{
    *to = *from;
}

bool multi_session_description_equal(const multi_session_description* a, const multi_session_description* b)
{
    return multi_session_ident_match(a, b) && host_ids_equal(&a->host_ids, &b->host_ids) &&
           multi_address_equal(&a->host_address, &b->host_address) && a->host_index == b->host_index &&
           a->settings.permission == b->settings.permission && a->settings.game_mode == b->settings.game_mode &&
           a->settings.closed == b->settings.closed && a->settings.flags == b->settings.flags;
}

void multi_session_ident_write(multi_packet* packet, const multi_session_description* d)
{
    bitstream* const s = &packet->stream;
    if (bitstream_free_bytes(s) >= 4) {
        bitstream_write_bytes(s, &d->address_word, 4);
    }
    char text[MULTI_SESSION_ID_TEXT];
    session_product_text(d->host_product_user_id, text);
    multi_write_string(packet, text);
    if (bitstream_free_bytes(s) >= 8) {
        bitstream_write_bytes(s, &d->handle_word, 8);
    }
    char id[MULTI_SESSION_ID_TEXT];
    std::memcpy(id, d->session_id, sizeof(id));
    id[sizeof(id) - 1] = 0;
    multi_write_string(packet, id);
}

void multi_session_ident_read(multi_packet* packet, multi_session_description* d)
{
    multi_session_ident_clear(d);
    bitstream* const s = &packet->stream;
    bitstream_read_bytes(s, &d->address_word, 4);
    char text[MULTI_SESSION_ID_TEXT];
    multi_read_string(packet, text, sizeof(text));
    d->host_product_user_id = text[0] != 0 ? online_sdk_get()->product_user_id_from_string(text) : nullptr;
    bitstream_read_bytes(s, &d->handle_word, 8);
    multi_read_string(packet, d->session_id, sizeof(d->session_id));
}

void multi_session_description_write(multi_packet* packet, const multi_session_description* d)
{
    multi_session_ident_write(packet, d);
    online_user_id_write(&d->host_ids, packet);
    multi_address_write(&d->host_address, packet);
    if (bitstream_free_bytes(&packet->stream) >= 1) {
        bitstream_write_bytes(&packet->stream, &d->host_index, 1);
    }
    multi_session_settings_write(packet, &d->settings);
}

void multi_session_description_read(multi_packet* packet, multi_session_description* d)
{
    const uint8_t system_id = d->settings.synced_system_id;
    *d = multi_session_description{};
    d->settings.synced_system_id = system_id;
    multi_session_ident_read(packet, d);
    online_user_id_read(&d->host_ids, packet);
    multi_address_read(&d->host_address, packet);
    bitstream_read_bytes(&packet->stream, &d->host_index, 1);
    multi_session_settings_read(packet, &d->settings);
}

void multi_session_settings_write(multi_packet* packet, const multi_session_settings* settings)
{
    bitstream* const s = &packet->stream;
    const uint8_t permission = static_cast<uint8_t>(settings->permission);
    const uint8_t mode = static_cast<uint8_t>(settings->game_mode & 3);
    const uint8_t closed = settings->closed != 0 ? 1 : 0;
    bitstream_write_bits(s, &permission, 8);
    bitstream_write_bits(s, &mode, 2);
    bitstream_write_bits(s, &closed, 1);
    bitstream_write_bits(s, &settings->max_members, 8);
    for (uint32_t bit = 0; bit < 8; ++bit) {
        const uint8_t value = (settings->flags >> bit) & 1u;
        bitstream_write_bits(s, &value, 1);
    }
}

void multi_session_settings_read(multi_packet* packet, multi_session_settings* settings)
{
    bitstream* const s = &packet->stream;
    const uint8_t system_id = settings->synced_system_id;
    *settings = multi_session_settings{0, 0, 0, 0, 0, 0};
    settings->synced_system_id = system_id;
    settings->permission = bitstream_read_bits_ones_extended(s, 8);
    settings->game_mode = bitstream_read_bits_ones_extended(s, 2);
    bitstream_read_bits(s, &settings->closed, 1);
    bitstream_read_bits(s, &settings->max_members, 8);
    for (uint32_t bit = 0; bit < 8; ++bit) {
        uint8_t value = 0;
        bitstream_read_bits(s, &value, 1);
        settings->flags = static_cast<uint8_t>(settings->flags | (value << bit));
    }
}

// ---- the local network address ----

bool multi_local_ipv4_address(multi_address* out)
{
    multi_address_clear(out);
    uint32_t ipv4 = g_local_ipv4;
    if (ipv4 == 0 && !os_local_ipv4(&ipv4)) {
        return false;
    }
    *out = multi_address_udp(ipv4, transport_local_port());
    return true;
}

void multi_set_local_ipv4(uint32_t ipv4)
{
    g_local_ipv4 = ipv4;
}
