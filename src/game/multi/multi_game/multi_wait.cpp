#include "game/multi/multi_game/multi_wait.h"

#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_session.h"
#include "lib/jolib/util/containers/llp_allocator.h"
#include "lib/jolib/util/hash/checksum.h"

namespace {

// Storage comes from the co-op pool while the "multiplayer" group is
// acquired (multi_core_set_memory_mode).
llp_allocator<multi_game_sim_event> g_wait_pool("multi_game_sim_event", "multiplayer", MULTI_WAIT_POOL_SIZE, nullptr,
                                                true, false, multi_allocator_source());
multi_game_sim_event* g_wait_head = nullptr;
uint32_t g_next_serial = 1;

void wait_append(multi_game_sim_event* w)
{
    if (g_wait_head == nullptr) {
        w->next = w;
        w->previous = w;
        g_wait_head = w;
        return;
    }
    w->next = g_wait_head;
    w->previous = g_wait_head->previous;
    g_wait_head->previous->next = w;
    g_wait_head->previous = w;
}

void wait_unlink(multi_game_sim_event* w)
{
    if (w->next == w) {
        g_wait_head = nullptr;
    } else {
        w->previous->next = w->next;
        w->next->previous = w->previous;
        if (g_wait_head == w) {
            g_wait_head = w->next;
        }
    }
    w->next = nullptr;
    w->previous = nullptr;
}

void finish(multi_game_sim_event* w)
{
    wait_unlink(w);
    const multi_wait_done_fn done = w->done;
    const uint64_t user_data = w->user_data;
    multi_wait_free_record(w);
    if (done != nullptr) {
        done(user_data);
    }
}

// The walk shared by the signal and the cancels, over the waits active
// when it starts, in registration order: a wait registered by a callback
// during the walk is not offered, and one that a callback ended (its record
// perhaps already serving a new wait, with a new serial) is skipped.
template <class select_fn>
void walk(select_fn select, bool first_only)
{
    multi_game_sim_event* seen[MULTI_WAIT_POOL_SIZE];
    uint32_t serials[MULTI_WAIT_POOL_SIZE];
    uint32_t n = 0;
    for (multi_game_sim_event* w = g_wait_head; w != nullptr && n < MULTI_WAIT_POOL_SIZE;) {
        seen[n] = w;
        serials[n] = w->serial;
        ++n;
        w = w->next;
        if (w == g_wait_head) {
            break;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        multi_game_sim_event* const w = seen[i];
        if (w->next == nullptr || w->serial != serials[i]) {
            continue;
        }
        if (select(w)) {
            finish(w);
            if (first_only) {
                return;
            }
        }
    }
}

bool reclaim_one()
{
    const uint32_t now = multi_get_session_time();
    multi_game_sim_event* w = g_wait_head;
    while (w != nullptr) {
        if (w->deadline != MULTI_WAIT_NO_TIMEOUT && now - w->deadline <= 0x7FFFFFFFu) {
            finish(w);
            return true;
        }
        w = w->next;
        if (w == g_wait_head) {
            break;
        }
    }
    return false;
}

}  // namespace

bool multi_wait_add(multi_wait_poll_fn poll, multi_wait_done_fn done, uint64_t user_data, uint32_t mask,
                    uint32_t timeout_ms, const char* name)
{
    if ((mask & MULTI_WAIT_IMMEDIATE) != 0 && poll(MULTI_WAIT_IMMEDIATE, nullptr, user_data) == 1) {
        if (done != nullptr) {
            done(user_data);
        }
        return true;
    }
    multi_game_sim_event* w = multi_wait_take_record();
    if (w == nullptr) {
        if (!reclaim_one()) {
            return false;
        }
        w = multi_wait_take_record();
        if (w == nullptr) {
            return false;
        }
    }
    w->event_mask = mask;
    w->poll = poll;
    w->done = done;
    w->user_data = user_data;
    if (timeout_ms == MULTI_WAIT_NO_TIMEOUT) {
        w->deadline = MULTI_WAIT_NO_TIMEOUT;
    } else {
        const uint32_t sum = multi_get_session_time() + timeout_ms;
        // 0xFFFFFFFF means never: a deadline that lands on it becomes 0.
        w->deadline = sum == MULTI_WAIT_NO_TIMEOUT ? 0 : sum;
    }
    w->serial = g_next_serial++;
    w->named = name != nullptr;
    w->name_key = name != nullptr ? checksum_str(name).value : 0;
    wait_append(w);
    return true;
}

bool multi_wait_start(multi_wait_poll_fn poll, multi_wait_done_fn done, void* user_data, uint32_t mask,
                      uint32_t timeout_ms, const char* name)
{
    return multi_wait_add(poll, done, reinterpret_cast<uintptr_t>(user_data), mask, timeout_ms, name);
}

void multi_wait_signal(uint32_t event, void* argument)
{
    walk(
        [&](multi_game_sim_event* w) {
            return (w->event_mask & event) != 0 && w->poll(event, argument, w->user_data) == 1;
        },
        false);
}

void multi_wait_cancel_named(const char* name)
{
    if (name == nullptr) {
        return;
    }
    const uint32_t key = checksum_str(name).value;
    walk([&](multi_game_sim_event* w) { return w->named && w->name_key == key; }, false);
}

void multi_wait_cancel_user(uint64_t user_data)
{
    walk([&](multi_game_sim_event* w) { return w->user_data == user_data; }, true);
}

void multi_wait_cancel_all()
{
    // Done callbacks may register new waits; those end too, in later
    // rounds, with a bound against a callback that always registers again.
    for (uint32_t round = 0; g_wait_head != nullptr && round < MULTI_WAIT_POOL_SIZE; ++round) {
        walk([](multi_game_sim_event*) { return true; }, false);
    }
}

void multi_wait_finish_all()
{
    multi_wait_cancel_all();
}

void multi_wait_reset()
{
    g_wait_head = nullptr;
}

multi_game_sim_event* multi_wait_take_record()
{
    return g_wait_pool.take();
}

void multi_wait_free_record(multi_game_sim_event* record)
{
    if (record != nullptr) {
        g_wait_pool.give_back(record);
    }
}

uint32_t multi_wait_active_count()
{
    uint32_t n = 0;
    for (const multi_game_sim_event* w = g_wait_head; w != nullptr;) {
        ++n;
        w = w->next;
        if (w == g_wait_head) {
            break;
        }
    }
    return n;
}
