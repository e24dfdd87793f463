#include "game/gamewide/game_state.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "game/effects/screen_fade.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/frame_handover.h"
#include "game/interface/interface_manager.h"
#include "game/level/zone_neighbours.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "platform/os/os.h"
#include "tkonline/ovra/online_shutdown.h"

namespace {

struct state_record {
    game_state_callbacks callbacks;
    bool overlay;
    bool registered;
};

enum request_kind : int32_t { REQUEST_PUSH = 0, REQUEST_POP = 1 };

struct state_request {
    int32_t kind;
    game_state_id id;
};

state_record g_game_state_records[GAME_STATE_MAX_ID + 1];
game_state_id g_stack[GAME_STATE_STACK_SIZE];
int32_t g_top = -1;
state_request g_queue[GAME_STATE_QUEUE_SIZE];
int32_t g_queued = 0;
game_state_id g_queued_top = GAME_STATE_NONE;
bool g_changed = true;
// Read by the city-load thread while it waits for streaming.
std::atomic<bool> g_quit{false};
bool g_leave = false;
bool g_transitions[GAME_TRANSITION_FLAG_COUNT];

bool valid_state(int32_t id)
{
    return id >= 1 && id <= GAME_STATE_MAX_ID;
}

const game_state_callbacks* callbacks_of(int32_t id)
{
    if (id < 0 || id > GAME_STATE_MAX_ID) {
        return nullptr;
    }
    return &g_game_state_records[id].callbacks;
}

// The stack as it will be once the queued requests are applied. A simulated
// pop never removes the bottom entry: the operations built on this count the
// entries above a state, and the bottom (boot) state is only popped by an
// explicit pop.
struct simulated_stack {
    game_state_id ids[GAME_STATE_STACK_SIZE + GAME_STATE_QUEUE_SIZE];
    int32_t count;
};

void simulate(simulated_stack* out)
{
    out->count = g_top + 1;
    for (int32_t i = 0; i < out->count; ++i) {
        out->ids[i] = g_stack[i];
    }
    for (int32_t i = 0; i < g_queued; ++i) {
        if (g_queue[i].kind == REQUEST_PUSH) {
            out->ids[out->count++] = g_queue[i].id;
        } else if (out->count > 1) {
            --out->count;
        }
    }
}

int32_t find_in(const simulated_stack& s, game_state_id id)
{
    for (int32_t i = 0; i < s.count; ++i) {
        if (s.ids[i] == id) {
            return i;
        }
    }
    return -1;
}

bool enqueue(int32_t kind, game_state_id id)
{
    g_changed = true;
    if (g_queued >= GAME_STATE_QUEUE_SIZE) {
        return false;
    }
    g_queue[g_queued++] = {kind, id};
    return true;
}

void dequeue_front()
{
    for (int32_t i = 1; i < g_queued; ++i) {
        g_queue[i - 1] = g_queue[i];
    }
    --g_queued;
}

void queue_pops(int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        enqueue(REQUEST_POP, GAME_STATE_NONE);
    }
}

game_state_id below_top()
{
    return g_top >= 1 ? g_stack[g_top - 1] : GAME_STATE_NONE;
}

// Applies the queued requests in order. False when a can_leave deferred a pop
// (the queue keeps it and everything behind it). Requests that would corrupt
// the stack (a pop of an empty stack, a push of a state already on it or
// beyond 16 entries) are dropped.
bool apply_requests()
{
    while (g_queued > 0) {
        const state_request r = g_queue[0];
        if (r.kind == REQUEST_POP) {
            if (g_top < 0) {
                dequeue_front();
                continue;
            }
            const game_state_id top_id = g_stack[g_top];
            const game_state_id below = below_top();
            const game_state_callbacks* cb = callbacks_of(top_id);
            if (cb->can_leave && !cb->can_leave(below)) {
                return false;
            }
            std::fprintf(stderr, "game_state: popped %d\n", static_cast<int>(top_id));
            if (cb->exit) {
                cb->exit(below);
            }
            // exit may have changed the stack directly; pop whatever is on top.
            if (g_top >= 0) {
                --g_top;
            }
            dequeue_front();
            g_changed = true;
        } else {
            dequeue_front();
            if (!valid_state(r.id) || g_top + 1 >= GAME_STATE_STACK_SIZE || game_state_is_on_stack(r.id)) {
                continue;
            }
            const game_state_id previous = game_state_get_current();
            g_stack[++g_top] = r.id;
            g_changed = true;
            std::fprintf(stderr, "game_state: pushed %d\n", static_cast<int>(r.id));
            if (r.id != previous) {
                const game_state_callbacks* cb = callbacks_of(r.id);
                if (cb->enter) {
                    cb->enter(previous);
                }
            }
        }
    }
    return true;
}

int32_t lowest_active()
{
    for (int32_t i = g_top; i >= 0; --i) {
        if (!g_game_state_records[g_stack[i]].overlay) {
            return i;
        }
    }
    return 0;
}

// Each callback may change the stack directly: the top index is re-read
// after every call and entries that vanished are not visited.
void run_update_pass()
{
    const int32_t b = lowest_active();
    for (int32_t i = 0; i < b && i <= g_top; ++i) {
        if (auto fn = callbacks_of(g_stack[i])->always_update) {
            fn();
        }
    }
    for (int32_t i = b; i <= g_top; ++i) {
        if (auto fn = callbacks_of(g_stack[i])->update) {
            fn();
        }
        if (i > g_top) {
            break;
        }
        if (auto fn = callbacks_of(g_stack[i])->always_update) {
            fn();
        }
    }
    for (int32_t i = g_top; i >= b; --i) {
        if (i > g_top) {
            continue;
        }
        if (auto fn = callbacks_of(g_stack[i])->always_late_update) {
            fn();
        }
        if (i > g_top) {
            continue;
        }
        if (auto fn = callbacks_of(g_stack[i])->late_update) {
            fn();
        }
    }
    for (int32_t i = b - 1; i >= 0; --i) {
        if (i > g_top) {
            continue;
        }
        if (auto fn = callbacks_of(g_stack[i])->always_late_update) {
            fn();
        }
    }
}

void run_frame_pass()
{
    for (int32_t i = 0; i <= g_top; ++i) {
        if (auto fn = callbacks_of(g_stack[i])->frame) {
            fn();
        }
    }
}

}  // namespace

void game_state_register(game_state_id id, const game_state_callbacks& callbacks, bool overlay)
{
    if (id < 0 || id > GAME_STATE_MAX_ID) {
        return;
    }
    g_game_state_records[id].callbacks = callbacks;
    g_game_state_records[id].overlay = overlay;
    g_game_state_records[id].registered = true;
}

bool game_state_is_registered(game_state_id id)
{
    return id >= 0 && id <= GAME_STATE_MAX_ID && g_game_state_records[id].registered;
}

bool game_state_is_overlay(game_state_id id)
{
    return id >= 0 && id <= GAME_STATE_MAX_ID && g_game_state_records[id].overlay;
}

int32_t game_state_push(game_state_id id)
{
    if (!valid_state(id)) {
        return -1;
    }
    simulated_stack s;
    simulate(&s);
    const int32_t index = find_in(s, id);
    if (index >= 0) {
        g_changed = true;
        return index;
    }
    if (s.count >= GAME_STATE_STACK_SIZE) {
        return -1;
    }
    return enqueue(REQUEST_PUSH, id) ? s.count : -1;
}

void game_state_pop()
{
    enqueue(REQUEST_POP, GAME_STATE_NONE);
}

void game_state_pop_until(game_state_id id)
{
    simulated_stack s;
    simulate(&s);
    if (id == GAME_STATE_NONE) {
        queue_pops(s.count);
        return;
    }
    const int32_t index = find_in(s, id);
    if (index >= 0) {
        queue_pops(s.count - 1 - index);
    }
}

void game_state_pop_until_push(game_state_id id, game_state_id push_id)
{
    game_state_pop_until(id);
    game_state_push(push_id);
}

void game_state_pop_all()
{
    game_state_pop_until(GAME_STATE_NONE);
}

game_state_id game_state_process(int32_t mode)
{
    if (mode == 1) {
        if (g_top >= 0) {
            run_frame_pass();
        }
        return game_state_get_current();
    }
    if (g_queued > 0) {
        // The states' enter and exit replace render data.
        render_wait_idle(false);
    }
    if (apply_requests()) {
        g_queued = 0;
        if (g_top == 0) {
            g_game_state_records[g_stack[0]].overlay = false;
        }
    }
    if (g_top >= 0) {
        run_update_pass();
    }
    return game_state_get_current();
}

game_state_id game_state_get_current()
{
    return g_top >= 0 ? g_stack[g_top] : GAME_STATE_NONE;
}

void game_state_zone_loaded(uint16_t zone_id)
{
    zone_neighbour_call("game_state_zone_loaded", zone_id);
}

game_state_id game_state_get_queued_top()
{
    if (g_changed) {
        g_changed = false;
        if (g_queued == 0) {
            g_queued_top = GAME_STATE_NONE;
        } else {
            simulated_stack s;
            simulate(&s);
            g_queued_top = s.count > 0 ? s.ids[s.count - 1] : GAME_STATE_NONE;
        }
    }
    return g_queued_top;
}

bool game_state_is_on_stack(game_state_id id)
{
    for (int32_t i = 0; i <= g_top; ++i) {
        if (g_stack[i] == id) {
            return true;
        }
    }
    return false;
}

bool game_state_change_pending()
{
    return g_queued > 0;
}

void game_state_reset()
{
    g_top = -1;
    g_queued = 0;
    g_changed = true;
}

int32_t game_state_depth()
{
    return g_top + 1;
}

void game_request_quit()
{
    if (g_quit.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    stream2_shutdown_request();
    if (game_state_get_current() != GAME_STATE_CITY_LOAD) {
        game_state_push(GAME_STATE_QUIT);
    }
}

bool game_quit_requested()
{
    return g_quit.load(std::memory_order_acquire);
}

void game_quit_clear()
{
    g_quit.store(false, std::memory_order_release);
}

void game_request_leave(bool instant)
{
    screen_fade_in(instant ? 0 : 1000, nullptr, 0);
    ui_close_all_screens();
    if (game_state_get_current() != GAME_STATE_TITLE) {
        if (game_state_get_current() == GAME_STATE_VIDEO && !cutscene_is_active()) {
            game_state_pop();
        }
        ui_request_overlay(-1);
    }
    ui_request_overlay(-1);
    g_leave = true;
    if (cutscene_is_active() && !cutscene_is_ending()) {
        cutscene_abort();
    }
}

bool game_leave_requested()
{
    return g_leave;
}

void game_leave_clear()
{
    g_leave = false;
}

void game_transition_set(int32_t index, bool value)
{
    if (index >= 0 && index < GAME_TRANSITION_FLAG_COUNT) {
        g_transitions[index] = value;
    }
}

bool game_transition_pending()
{
    for (const bool flag : g_transitions) {
        if (flag) {
            return true;
        }
    }
    return false;
}

void game_shutdown()
{
    if (g_top < 0) {
        // Nothing was ever pushed (an early quit): the boot state's exit
        // still releases what the start-up made.
        if (auto fn = g_game_state_records[GAME_STATE_BOOT].callbacks.exit) {
            fn(0);
        }
    } else {
        while (g_top >= 0) {
            if (g_queued == 0) {
                game_state_pop_all();
            }
            game_state_process(0);
            game_state_process(1);
        }
    }
    online_shutdown();
    os_exit(0);
}
